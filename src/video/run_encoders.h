#pragma once
// The picture stream encoded side by side: the frames come in runs of up to
// kFramesBetweenKeyframes, each described by the screens it shows (not yet
// drawn), and each run is drawn and encoded on a thread of its own by an
// encoder of its own, from a keyframe on. The packets come back in the order
// of the runs. What is held is a few runs, however long the video.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "pc/screen_copy.h"
#include "picture/font.h"
#include "picture/picture.h"
#include "video/ffmpeg_common.h"
#include "video/picture_encoder.h"

namespace vorpax {

// Frames `first` on: each one of the screens, in blink phases.
struct FrameRun {
  struct Frame {
    std::uint32_t screen = 0;  // an index into screens
    FramePhases phases;
  };
  std::int64_t first = 0;
  std::vector<ScreenCopy> screens;
  std::vector<Frame> frames;
};

// A run's packets, or why it could not be encoded.
struct EncodedRun {
  std::vector<EncodedPacket> packets;
  std::string failure;  // empty when it was encoded
};

class RunEncoders {
 public:
  // `header` is the codec header every encoder must give (the stream's).
  RunEncoders(const VideoSettings& settings, const CodePageFont& font,
              std::vector<std::uint8_t> header, int threads);
  ~RunEncoders();  // lets the threads finish what they are at, then stops them
  RunEncoders(const RunEncoders&) = delete;
  RunEncoders& operator=(const RunEncoders&) = delete;

  void submit(FrameRun run);
  // The runs submitted and not yet taken.
  std::size_t pending() const;
  // The oldest run's packets once it is encoded; with `wait`, waits for it.
  // Nothing when no run is pending, or (without `wait`) the oldest is not done.
  std::optional<EncodedRun> takeOldest(bool wait);

 private:
  struct Job {
    FrameRun run;
    bool started = false;
    bool done = false;
    EncodedRun encoded;
  };
  void work();
  EncodedRun encode(const FrameRun& run) const;

  const VideoSettings settings_;
  const CodePageFont& font_;
  const std::vector<std::uint8_t> header_;
  mutable std::mutex mutex_;
  std::condition_variable jobAdded_;
  std::condition_variable jobDone_;
  std::deque<std::unique_ptr<Job>> jobs_;  // in the order submitted
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// The threads worth running for a format: the machine's cores, up to 16 for
// H.264, whose encoder takes some 15 MB, and up to 8 for the others, whose
// encoders take 30 to 50 MB each.
int encoderThreads(VideoFormat format);

}  // namespace vorpax
