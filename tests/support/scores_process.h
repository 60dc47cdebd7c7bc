#pragma once
// build/vorpax-scores as a process of its own, as it is run for real: on an
// SQLite file in a temporary data folder, or on a PostgreSQL address; on a
// free loopback port, as a normal user.

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace vorpax::support {

struct ScoresSetup {
  std::string database;              // a file name in `data`, or a postgresql:// address
  std::string data;                  // the data folder (for SQLite)
  std::vector<std::string> options;  // more of the command line
  // RLIMIT_FSIZE in bytes: writes past it fail as on a full disk.
  std::optional<unsigned long> fileSizeLimit;
};

class ScoresProcess {
 public:
  explicit ScoresProcess(const ScoresSetup& setup);  // started and listening; throws if not
  ~ScoresProcess();                                  // SIGTERM, and waited for
  ScoresProcess(const ScoresProcess&) = delete;
  ScoresProcess& operator=(const ScoresProcess&) = delete;

  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  // SIGKILL, and waited for.
  void kill();
  // SIGTERM; the exit code (-1 for a signal).
  int stop();

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

// Where the server is: in VORPAX_BUILD_DIR, or else in the build the tests come from.
std::string scoresServer();

}  // namespace vorpax::support
