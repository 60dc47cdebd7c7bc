/*
 * Sets up a throwaway PostgreSQL server by running initdb and pg_ctl through the shell. The
 * constructor hands the folder over, creates the data directory in it, builds the address and
 * starts the server; the destructor stops it if it still runs. Starting and stopping both go
 * through pgCtl, which turns a failed command into an exception carrying its output.
 */
#include "support/postgres_cluster.h"

#include <unistd.h>

#include <filesystem>
#include <stdexcept>

#include "support/shell.h"
#include "support/unprivileged.h"

namespace vorpax::support {

namespace {

// Debian keeps the server's programs in /usr/lib/postgresql/VERSION/bin.
std::string postgresBin() {
  // The iteration order is unspecified, so with several versions installed any one that has initdb
  // may be taken.
  for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql")) {
    const std::filesystem::path bin = entry.path() / "bin";
    if (std::filesystem::exists(bin / "initdb")) return bin.string();
  }
  throw std::runtime_error("no initdb in /usr/lib/postgresql (install postgresql)");
}

}  // namespace

void handToUnprivileged(const std::filesystem::path& path) {
  // Only root has to give the folder away; a normal user already runs the server under its own
  // account.
  if (!runAsRoot()) return;
  int status = 0;
  runShell("chown -R nobody " + shellQuoted(path.string()), &status);
  if (status != 0) throw std::runtime_error("cannot hand " + path.string() + " to nobody");
}

PostgresCluster::PostgresCluster(bool durable) : bin_(postgresBin()), durable_(durable) {
  // This comes before initdb, which has to create the data directory inside the folder as the
  // unprivileged user.
  handToUnprivileged(folder_.path());
  const std::string data = (folder_.path() / "data").string();
  int status = 0;
  const std::string log =
      runShell(asUnprivileged() + shellQuoted(bin_ + "/initdb") + " -D " + shellQuoted(data) +
                   " -A trust -E UTF8 --locale=C.UTF-8 --no-sync -U vorpax 2>&1",
               &status);
  if (status != 0) throw std::runtime_error("initdb failed: " + log);
  address_ = "postgresql:///postgres?host=" + folder_.path().string() + "&user=vorpax";
  start();
}

PostgresCluster::~PostgresCluster() {
  try {
    // An immediate stop skips the shutdown checkpoint, which is no loss for data about to be
    // deleted. An exception must not leave a destructor.
    if (running_) pgCtl("stop -w -m immediate");
  } catch (const std::exception&) {
    // Gone already: the folder goes all the same.
  }
}

std::string PostgresCluster::pgCtl(const std::string& arguments) const {
  const std::string data = (folder_.path() / "data").string();
  int status = 0;
  const std::string output = runShell(asUnprivileged() + shellQuoted(bin_ + "/pg_ctl") + " -D " +
                                          shellQuoted(data) + " " + arguments + " 2>&1",
                                      &status);
  if (status != 0) throw std::runtime_error("pg_ctl " + arguments + " failed: " + output);
  return output;
}

void PostgresCluster::start() {
  const std::string folder = folder_.path().string();
  // Only the socket in the test's folder.
  const std::string sync = durable_ ? "" : " -c fsync=off";
  // The server's options are quoted as one word because -o takes a single argument. With -w,
  // pg_ctl returns once the server is ready.
  pgCtl("start -w -l " + shellQuoted(folder + "/log") + " -o " +
        shellQuoted("-k " + folder + " -c listen_addresses= -c max_connections=200" + sync));
  running_ = true;
}

void PostgresCluster::stop() {
  pgCtl("stop -w -m fast");
  running_ = false;
}

}  // namespace vorpax::support
