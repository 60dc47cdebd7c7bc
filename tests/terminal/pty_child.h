#pragma once
// A child process on a pseudo-terminal of its own, for the tests of the
// terminal backend: the test holds both sides, types into the master, reads
// what the child wrote and looks at the terminal's modes.

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

namespace vorpax {

inline bool cooked(const termios& t) {
  return (t.c_lflag & ICANON) && (t.c_lflag & ECHO) && (t.c_lflag & ISIG) && (t.c_iflag & IXON) &&
         (t.c_iflag & ICRNL) && (t.c_oflag & OPOST);
}

inline bool raw(const termios& t) {
  return !(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN)) && !(t.c_iflag & (IXON | ICRNL)) &&
         !(t.c_oflag & OPOST) && t.c_cc[VMIN] == 1;
}

// A child process whose standard input and output, and controlling terminal,
// are the slave side of a pseudo-terminal the test holds both sides of.
class PtyChild {
 public:
  explicit PtyChild(const std::function<void()>& body) {
    winsize size{30, 100, 0, 0};
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0)
      throw std::runtime_error("openpty");
    fcntl(master_, F_SETFL, O_NONBLOCK);
    tcgetattr(slave_, &initialModes_);  // before the child can change them
    pid_ = fork();
    if (pid_ == 0) {
      rlimit noCore{0, 0};
      setrlimit(RLIMIT_CORE, &noCore);  // the fault signals would dump core
      setsid();
      ioctl(slave_, TIOCSCTTY, 0);
      dup2(slave_, STDIN_FILENO);
      dup2(slave_, STDOUT_FILENO);
      ::close(master_);
      body();
      _exit(0);
    }
  }
  ~PtyChild() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    ::close(master_);
    ::close(slave_);
  }

  termios modes() const {
    termios t{};
    tcgetattr(slave_, &t);
    return t;
  }

  // Reads what the child wrote so far.
  void drain() {
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(master_, buffer, sizeof buffer)) > 0)
      output.append(buffer, static_cast<std::size_t>(n));
  }

  // Waits (reading its output) until the condition holds; false after the timeout.
  bool waitFor(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
      drain();
      if (condition()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }

  bool waitForOutput(std::string_view bytes, std::size_t from = 0) {
    return waitFor([&] { return output.find(bytes, from) != std::string::npos; });
  }

  void type(std::string_view bytes) {
    ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // Waits for the child to end; its wait status.
  int wait() {
    int status = 0;
    const bool ended = waitFor([&] { return waitpid(pid_, &status, WNOHANG) == pid_; });
    EXPECT_TRUE(ended) << "the child did not end";
    reaped_ = ended;
    drain();
    return status;
  }

  // Reads the child's output for a while.
  void readFor(std::chrono::milliseconds duration) {
    waitFor([] { return false; }, duration);
  }

  // Waits for the child to end without reading its output (the terminal stops
  // taking bytes once its buffer is full); its wait status, or none after the timeout.
  std::optional<int> waitWithoutReading(std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    while (std::chrono::steady_clock::now() < end) {
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        reaped_ = true;
        return status;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return std::nullopt;
  }

  const termios& initialModes() const { return initialModes_; }
  pid_t pid() const { return pid_; }
  int master() const { return master_; }
  std::string output;

 private:
  int master_ = -1;
  int slave_ = -1;
  pid_t pid_ = -1;
  bool reaped_ = false;
  termios initialModes_{};
};

}  // namespace vorpax
