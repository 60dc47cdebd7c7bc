#pragma once
// A recording of a live run: every key event the program takes, as a key-script
// line stamped with the program time in ticks at which it took it, so that the
// headless driver replays the run exactly. Each line is written out at once,
// so a run that is killed keeps what happened. A write that fails (a full
// disk) ends the recording there, so that it never skips a key: the game plays
// on, and the failure is told once the run is over.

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
  // Why the recording stopped being written, with the line it stopped at;
  // empty while it is whole.
  const std::string& failure() const { return failure_; }

 private:
  KeyRecorder(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  void writeLine(const std::string& line);

  int fd_;
  std::string path_;
  int lines_ = 0;  // written whole
  std::string failure_;
};

}  // namespace vorpax
