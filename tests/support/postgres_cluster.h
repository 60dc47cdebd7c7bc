#pragma once
// A PostgreSQL cluster of Debian's postgresql package made for one test:
// initdb in a temporary folder, the server started with pg_ctl as a normal
// user, listening on a Unix socket in that folder alone (no TCP port, so no
// two tests ever meet), stopped and removed with the object.

#include <string>

#include "support/temporary_directory.h"

namespace vorpax::support {

class PostgresCluster {
 public:
  // Made and started; throws when it cannot be. A test's cluster forces no
  // file to the disk; a durable one (for the benchmarks) does, as a real one.
  explicit PostgresCluster(bool durable = false);
  ~PostgresCluster();
  PostgresCluster(const PostgresCluster&) = delete;
  PostgresCluster& operator=(const PostgresCluster&) = delete;

  // The address for --database: postgresql:///postgres?host=FOLDER&user=vorpax.
  const std::string& address() const { return address_; }
  // pg_ctl stop (fast: sessions are ended) and start again.
  void stop();
  void start();

 private:
  std::string pgCtl(const std::string& arguments) const;

  TemporaryDirectory folder_{"vorpax-pg"};
  std::string bin_;
  std::string address_;
  bool running_ = false;
  bool durable_;
};

}  // namespace vorpax::support
