#pragma once
// A recording of a live run: every key event the program takes, as a key-script
// line stamped with the program time in ticks at which it took it, so that the
// headless driver replays the run exactly. Each line is written out at once,
// so a run that is killed keeps what happened.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/key_event.h"

namespace vorpax {

class KeyRecorder {
 public:
  // Creates (or empties) the file and writes its first line, a comment saying
  // what made it and when; nothing when it cannot, the reason in `error`.
  static std::unique_ptr<KeyRecorder> create(const std::string& path, const std::string& madeBy,
                                             std::string& error);
  ~KeyRecorder();
  KeyRecorder(const KeyRecorder&) = delete;
  KeyRecorder& operator=(const KeyRecorder&) = delete;

  void note(std::uint64_t at, const KeyEvent& key);

 private:
  explicit KeyRecorder(int fd) : fd_(fd) {}
  void writeLine(const std::string& line);

  int fd_;
};

}  // namespace vorpax
