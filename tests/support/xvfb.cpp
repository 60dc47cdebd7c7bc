/*
 * Starts a private X server and learns its display number through a pipe. The constructor forks,
 * gives the pid to a Child and reads digits up to a newline. Shutdown sends SIGTERM first and
 * leaves SIGKILL to Child's destructor.
 */
#include "support/xvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

namespace vorpax::support {

using namespace std::chrono_literals;

Child::~Child() {
  // Once reaped, the pid may belong to another process, so it must not be signalled.
  if (pid_ <= 0 || exited_) return;
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
}

std::optional<int> Child::wait(std::chrono::seconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!exited_) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      exited_ = true;
      // Death by SIGKILL (9) gives 137.
      code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    if (std::chrono::steady_clock::now() > end) return std::nullopt;
    std::this_thread::sleep_for(20ms);
  }
  return code_;
}

Xvfb::Xvfb(const std::string& screen) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(fds[1], 3);  // the display number comes on descriptor 3
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", screen.c_str(), "-nolisten", "tcp",
             static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  if (pid < 0) {
    ::close(fds[0]);
    return;
  }
  server_ = std::make_unique<Child>(pid);
  std::string number;
  pollfd wait{fds[0], POLLIN, 0};
  // The 15 seconds start anew for each byte.
  while (::poll(&wait, 1, 15000) == 1) {
    char c;
    // End of file also lands here: the parent has closed its write end, so a server that dies
    // early leaves number empty.
    if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  ::close(fds[0]);
  if (!number.empty()) display_ = ":" + number;
}

Xvfb::~Xvfb() {
  if (!server_) return;
  ::kill(server_->pid(), SIGTERM);
  // A server still running after this is killed when server_ is destroyed.
  server_->wait(10s);
}

}  // namespace vorpax::support
