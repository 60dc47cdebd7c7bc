#include "support/headless_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vorpax::support {

namespace {

std::string slurp(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Sends the script to the driver's standard input behind a megabyte of comment
// lines. The last bytes go only once the driver has read most of the padding, so
// it is in its main function by then, past the loader; the limit is set, and
// the end of the input lets it go on.
void feedWithLimit(int feed[2], pid_t child, const std::string& input, unsigned long limit) {
  ::close(feed[1]);
  std::string bytes;
  for (int line = 0; line < 16384; ++line)
    bytes += std::string(63, '#') + "\n";
  bytes += input;
  for (std::size_t sent = 0; sent < bytes.size();) {
    ssize_t n = ::send(feed[0], bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the driver is gone; its exit code tells
    sent += static_cast<std::size_t>(n);
  }
  rlimit current{};
  ::prlimit(child, RLIMIT_NOFILE, nullptr, &current);
  rlimit lowered{static_cast<rlim_t>(limit), current.rlim_max};
  // Should the driver be gone already, its exit code tells.
  ::prlimit(child, RLIMIT_NOFILE, &lowered, nullptr);
  ::close(feed[0]);
}

}  // namespace

HeadlessDirectory::HeadlessDirectory() : path_("vorpax-e2e"), streams_("vorpax-e2e") {}

void HeadlessDirectory::write(const std::string& name, const std::string& content) const {
  std::ofstream(path() / name, std::ios::binary) << content;
}

std::optional<std::string> HeadlessDirectory::read(const std::string& name) const {
  if (!std::filesystem::exists(path() / name)) return std::nullopt;
  return slurp(path() / name);
}

ProcessResult HeadlessDirectory::run(const std::vector<std::string>& args, const std::string& input,
                                     const ProcessSetup& setup) const {
  auto driver = headlessDriver();
  if (!driver) throw std::runtime_error("VORPAX_BUILD_DIR is not set");
  const std::filesystem::path inputFile = streams_.path() / "stdin";
  const std::filesystem::path errorFile = streams_.path() / "stderr";
  std::ofstream(inputFile, std::ios::binary) << input;

  std::vector<std::string> argvStrings{driver->string()};
  argvStrings.insert(argvStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& s : argvStrings)
    argv.push_back(s.data());
  argv.push_back(nullptr);

  // With a file limit the script comes through a socket, so that the limit can
  // be set once the driver reads it: the loader before it needs a handle.
  int feed[2] = {-1, -1};
  if (setup.openFileLimit && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, feed) != 0) {
    throw std::runtime_error("no socket for the driver's input");
  }

  pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("cannot start the driver");
  if (child == 0) {
    // Only async-signal-safe calls between fork and exec.
    int in = setup.openFileLimit ? feed[1] : ::open(inputFile.c_str(), O_RDONLY);
    int err = ::open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || err < 0 || ::chdir(path().c_str()) != 0 || ::dup2(in, 0) < 0 ||
        ::dup2(err, 2) < 0) {
      ::_exit(127);
    }
    if (setup.removeDirectory && ::rmdir(path().c_str()) != 0) ::_exit(127);
    if (setup.fileSizeLimit) {
      // A plain system call each; an ignored signal stays ignored across exec.
      const rlimit limit{static_cast<rlim_t>(*setup.fileSizeLimit),
                         static_cast<rlim_t>(*setup.fileSizeLimit)};
      if (::signal(SIGXFSZ, SIG_IGN) == SIG_ERR || ::setrlimit(RLIMIT_FSIZE, &limit) != 0)
        ::_exit(127);
    }
    // Nothing but the standard three is handed on, so that a file limit counts from 3.
    for (int fd = 3; fd < 1024; ++fd)
      ::close(fd);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  if (setup.openFileLimit) feedWithLimit(feed, child, input, *setup.openFileLimit);
  int status = 0;
  rusage usage{};
  while (::wait4(child, &status, 0, &usage) < 0) {
    if (errno != EINTR) throw std::runtime_error("lost the driver's process");
  }
  ProcessResult result;
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.peakResidentKilobytes = usage.ru_maxrss;
  result.errors = slurp(errorFile);
  return result;
}

std::optional<std::filesystem::path> headlessDriver() {
  // CTest says where the build is; a test binary run by hand knows where it was built.
  const char* dir = std::getenv("VORPAX_BUILD_DIR");
  if (!dir || !*dir) dir = VORPAX_BUILD_DIR;
  return std::filesystem::path(dir) / "vorpax-headless";
}

std::vector<std::string> dumpLines(const std::string& dump) {
  std::vector<std::string> lines;
  std::istringstream in(dump);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

}  // namespace vorpax::support
