/*
 * Writes a recording line by line straight to a file descriptor, with no buffer of its own. The
 * heading and the keys go through the same writeLine, which counts whole lines and remembers the
 * first failure; after that every further line is dropped.
 */
#include "launch/key_recorder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "headless/key_script.h"
#include "headless/script_text.h"

namespace vorpax {

std::unique_ptr<KeyRecorder> KeyRecorder::create(const std::string& path, const std::string& madeBy,
                                                 std::string& error) {
  // Close-on-exec: the program handed over to has nothing to do with it.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    error = "cannot create the recording \"" + quotedText(path) + "\": " + std::strerror(errno);
    return nullptr;
  }
  // From here on the recorder owns the descriptor, and its destructor closes it.
  std::unique_ptr<KeyRecorder> recorder(new KeyRecorder(fd, path));
  char when[32] = "";
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  // `when` stays an empty string if the time cannot be broken down.
  if (gmtime_r(&now, &utc) != nullptr)
    std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S UTC", &utc);
  recorder->writeLine(std::string(kRecordingHeading) + madeBy + " on " + when +
                      "; replay it with vorpax-headless --script FILE");
  return recorder;
}

KeyRecorder::~KeyRecorder() {
  ::close(fd_);
}

void KeyRecorder::note(std::uint64_t at, const KeyEvent& key) {
  writeLine(scriptLineOf(at, key));
}

void KeyRecorder::writeLine(const std::string& line) {
  if (!failure_.empty()) return;
  std::string bytes = line + "\n";
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  // write may take only part of the bytes, so the loop goes on from where it stopped; an
  // interrupted call took none and is repeated.
  while (left > 0) {
    const ssize_t n = ::write(fd_, data, left);
    if (n < 0 && errno == EINTR) continue;
    // Zero ends the recording too, as retrying might never finish; errno says nothing then, hence
    // the separate cause.
    if (n <= 0) {
      // The rest of the recording is lost, not the game.
      const std::string cause = n < 0 ? std::strerror(errno) : "nothing more could be written";
      failure_ = "the recording \"" + quotedText(path_) + "\" stopped at line " +
                 std::to_string(lines_ + 1) + ": " + cause;
      return;
    }
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  ++lines_;
}

}  // namespace vorpax
