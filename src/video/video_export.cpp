/*
 * Turns a run into a video file while the run is still going. Times and screens enter through
 * presented, reached and finish and pass to the capture, which calls back into frame and sound.
 * Samples go straight to the file, while frames gather in run_ until a keyframe interval is full
 * and then go to the encoder threads. Encoded runs are taken back oldest first, which keeps the
 * pictures in order.
 */
#include "video/video_export.h"

namespace vorpax {

VideoExport::VideoExport(const std::string& path, const VideoSettings& settings,
                         const CodePageFont& font, const std::vector<SoundEvent>& speakerEvents,
                         const ExportTimeline& timeline)
    : capture_(*this, speakerEvents, timeline) {
  // An encoder set as every run's is: the stream's parameters and header.
  const PictureEncoder prototype(settings);
  file_ = std::make_unique<VideoFile>(path, settings, prototype);
  // encoders_ stays null on this path. The calls that use it are reached only if the file opened.
  if (file_->failed()) return;
  const int threads = encoderThreads(settings.format);
  // Enough runs pending to keep every thread busy while the oldest is written.
  mostPending_ = static_cast<std::size_t>(threads) + 2;
  encoders_ = std::make_unique<RunEncoders>(settings, font, prototype.header(), threads);
}

VideoExport::~VideoExport() = default;

void VideoExport::presented(ProgramTicks t, const ScreenView& view) {
  if (!failed()) capture_.presented(t, view);
}

void VideoExport::reached(ProgramTicks t) {
  if (!failed()) capture_.reached(t);
}

bool VideoExport::finish(ProgramTicks end, const ScreenView& view, std::string& cause) {
  if (!finished_) {
    finished_ = true;
    if (!failed()) {
      capture_.finish(end, view);
      submitRun();
      writeRuns(0);
    }
    written_ = !failed() && file_->finish();
    if (!written_) file_->discard();
  }
  if (!written_) cause = failure_.empty() ? file_->cause() : failure_;
  return written_;
}

void VideoExport::frame(const ScreenView& view, FramePhases phases) {
  if (failed()) return;
  // copyScreen stands first because || would otherwise skip it on a run's first frame and leave
  // latest_ old. A run starts without screens, so its first frame stores one even if nothing
  // changed.
  if (copyScreen(latest_, view) || run_.screens.empty()) run_.screens.push_back(latest_);
  run_.frames.push_back({static_cast<std::uint32_t>(run_.screens.size() - 1), phases});
  ++nextFrame_;
  // With 4 threads mostPending_ is 6, so a seventh pending run makes this wait for the oldest.
  if (run_.frames.size() == static_cast<std::size_t>(kFramesBetweenKeyframes)) {
    submitRun();
    writeRuns(mostPending_);
  }
}

void VideoExport::sound(std::span<const std::int16_t> samples) {
  if (!failed()) file_->addSamples(samples);
}

void VideoExport::submitRun() {
  if (run_.frames.empty()) return;
  encoders_->submit(std::move(run_));
  run_ = FrameRun{};
  // frame has already counted the run's last frame, so nextFrame_ is the first frame of the next
  // run.
  run_.first = nextFrame_;
}

void VideoExport::writeRuns(std::size_t keep) {
  while (!failed()) {
    std::optional<EncodedRun> encoded = encoders_->takeOldest(encoders_->pending() > keep);
    if (!encoded) return;
    if (!encoded->failure.empty()) {
      failure_ = encoded->failure;
      return;
    }
    file_->writePictures(std::move(encoded->packets));
  }
}

}  // namespace vorpax
