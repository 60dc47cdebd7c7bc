#pragma once
// The run as a video file, written as the run goes: the capture's frames are
// gathered into runs and drawn by the window's renderer (the console font,
// the PC's colours, the border, at 4:3) and encoded on threads of their own,
// while the sound is encoded as it comes; the file takes both as they are
// ready. What is held is a few runs of frames, however long the game.

#include <memory>
#include <string>
#include <vector>

#include "export/export_recorder.h"
#include "picture/font.h"
#include "video/picture_encoder.h"
#include "video/run_encoders.h"
#include "video/video_capture.h"
#include "video/video_file.h"

namespace vorpax {

class VideoExport final : public ExportFollower, private VideoSink {
 public:
  // Creates the file at once; one that cannot be written is told by finish.
  VideoExport(const std::string& path, const VideoSettings& settings, const CodePageFont& font,
              const std::vector<SoundEvent>& speakerEvents, const ExportTimeline& timeline);
  ~VideoExport() override;

  void presented(ProgramTicks t, const ScreenView& view) override;
  void reached(ProgramTicks t) override;
  // The run ended at `end` with this screen: the rest of the video, and the
  // file closed. False, with the reason in `cause`, when the file could not be
  // written whole; it is then removed (unless it is a device).
  bool finish(ProgramTicks end, const ScreenView& view, std::string& cause);

  std::uint64_t frames() const { return capture_.frames(); }

 private:
  void frame(const ScreenView& view, FramePhases phases) override;
  void sound(std::span<const std::int16_t> samples) override;
  bool failed() const { return !failure_.empty() || file_->failed(); }
  void submitRun();
  // Writes the encoded runs that are ready, waiting for the oldest while
  // more than `keep` are pending.
  void writeRuns(std::size_t keep);

  std::unique_ptr<VideoFile> file_;
  std::unique_ptr<RunEncoders> encoders_;
  VideoCapture capture_;
  FrameRun run_;       // the frames not yet handed to the encoders
  ScreenCopy latest_;  // the screen of the last frame
  std::int64_t nextFrame_ = 0;
  std::size_t mostPending_ = 0;  // runs handed over and not yet written, at most
  std::string failure_;          // a run that could not be encoded
  bool finished_ = false;
  bool written_ = false;
};

}  // namespace vorpax
