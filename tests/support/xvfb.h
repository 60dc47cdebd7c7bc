#pragma once
// An Xvfb server of a test's own, and the processes a test starts: each is
// ended and reaped with its object, also when the test fails.

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace vorpax::support {

// A child process, killed and reaped with the object unless it has ended.
class Child {
 public:
  explicit Child(pid_t pid) : pid_(pid) {}
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }
  // Waits for the end, at most `timeout`: the exit code, 128 + the signal that
  // ended it, or nothing while it still runs.
  std::optional<int> wait(std::chrono::seconds timeout);

 private:
  pid_t pid_ = -1;
  bool exited_ = false;
  int code_ = -1;
};

// Xvfb on the first free display (-displayfd), one screen of the size
// (1280x1024 at 24 bits unless told), no TCP.
class Xvfb {
 public:
  explicit Xvfb(const std::string& screen = "1280x1024x24");
  ~Xvfb();  // ends the server and waits for it
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  // ":N"; empty when the server did not start.
  const std::string& display() const { return display_; }

 private:
  std::unique_ptr<Child> server_;
  std::string display_;
};

}  // namespace vorpax::support
