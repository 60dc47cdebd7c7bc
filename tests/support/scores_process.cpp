/*
 * Starts the server with fork and exec and learns its port from the first line it prints. The
 * constructor builds the command line, the child puts a pipe in place of its standard output, and
 * the parent reads from that pipe. Both stop and kill signal the child, wait for it and reset
 * pid_, which keeps the destructor from stopping it again.
 */
#include "support/scores_process.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "support/unprivileged.h"

namespace vorpax::support {

std::string scoresServer() {
  // An empty variable counts as unset; the build directory compiled in is used then.
  const char* dir = std::getenv("VORPAX_BUILD_DIR");
  return (std::filesystem::path(dir && *dir ? dir : VORPAX_BUILD_DIR) / "vorpax-scores").string();
}

ScoresProcess::ScoresProcess(const ScoresSetup& setup) {
  std::vector<std::string> args = {scoresServer(), "--database", setup.database, "--port", "0"};
  if (!setup.data.empty()) {
    handToUnprivileged(setup.data);
    args.insert(args.end(), {"--data", setup.data});
  }
  if (runAsRoot()) args.insert(args.end(), {"--user", unprivilegedUser()});
  args.insert(args.end(), setup.options.begin(), setup.options.end());
  int out[2];
  if (::pipe(out) != 0) throw std::runtime_error("no pipe");
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("no fork");
  if (pid_ == 0) {
    ::dup2(out[1], 1);
    ::close(out[0]);
    ::close(out[1]);
    // Set in the child, so the test's own limit stays as it is; the limit survives the exec.
    if (setup.fileSizeLimit) {
      const rlimit limit{*setup.fileSizeLimit, *setup.fileSizeLimit};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    std::vector<char*> argv;
    for (std::string& arg : args)
      argv.push_back(arg.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  // The first line names the address: "vorpax-scores serves http://127.0.0.1:PORT/".
  std::string line;
  char c;
  // The loop also ends when the child exits early, because the parent has closed its own write
  // end.
  while (::read(out[0], &c, 1) == 1 && c != '\n')
    line += c;
  ::close(out[0]);
  const std::size_t colon = line.rfind(':');
  if (!line.starts_with("vorpax-scores serves http://") || colon == std::string::npos) {
    // A constructor that throws gets no destructor call, so the child is ended here.
    stop();
    throw std::runtime_error("vorpax-scores did not start: \"" + line + "\"");
  }
  port_ = std::atoi(line.c_str() + colon + 1);
}

ScoresProcess::~ScoresProcess() {
  if (pid_ > 0) stop();
}

void ScoresProcess::kill() {
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

int ScoresProcess::stop() {
  ::kill(pid_, SIGTERM);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace vorpax::support
