#include "video/video_capture.h"

#include <algorithm>

#include "audio/square_wave.h"

namespace vorpax {
namespace {

constexpr std::size_t kChunkSamples = 4096;

// The samples that begin before export time e.
std::uint64_t samplesBefore(ProgramTicks e) {
  return (e * kAudioSampleRate + kTimerHz - 1) / kTimerHz;
}

}  // namespace

ProgramTicks frameMoment(const ExportTimeline& timeline, std::uint64_t frame) {
  return programTimeAt(timeline, frameStart(frame + 1)) - 1;
}

VideoCapture::VideoCapture(VideoSink& sink, const std::vector<SoundEvent>& speakerEvents,
                           const ExportTimeline& timeline)
    : sink_(sink),
      speakerEvents_(speakerEvents),
      timeline_(timeline),
      sound_(timeline),
      chunk_(kChunkSamples) {}

void VideoCapture::presented(ProgramTicks t, const ScreenView& view) {
  if (finished_) return;
  framesBefore(t);  // they show what was presented before this
  copyScreen(latest_, view);
}

void VideoCapture::reached(ProgramTicks t) {
  if (finished_) return;
  framesBefore(t);
  hearSpeaker();
  // The engine has run up to t's step: every event before that step's start is in.
  sound_.settleBefore(timeOfEngineStep(engineStepAt(t)));
  soundUpTo(sound_.settled());
}

void VideoCapture::finish(ProgramTicks end, const ScreenView& view) {
  if (finished_) return;
  presented(end, view);
  finished_ = true;
  hearSpeaker();
  sound_.finish(end);
  // Up to the frame that holds the end of the run, or of its last sound; the
  // frames from the end on show the end.
  const std::uint64_t frames = frameAt(sound_.length()) + 1;
  for (; nextFrame_ < frames; ++nextFrame_) {
    const ProgramTicks moment = std::min(frameMoment(timeline_, nextFrame_), end);
    sink_.frame(viewOf(latest_), phasesOfFrame(frameAt(moment)));
    soundUpTo(samplesBefore(frameStart(nextFrame_ + 1)));
  }
  soundUpTo(sound_.settled());
}

void VideoCapture::framesBefore(ProgramTicks t) {
  for (ProgramTicks moment = frameMoment(timeline_, nextFrame_); moment < t;
       moment = frameMoment(timeline_, nextFrame_)) {
    sink_.frame(viewOf(latest_), phasesOfFrame(frameAt(moment)));
    ++nextFrame_;
  }
}

void VideoCapture::hearSpeaker() {
  for (; eventsHeard_ < speakerEvents_.size(); ++eventsHeard_)
    sound_.add(speakerEvents_[eventsHeard_]);
}

void VideoCapture::soundUpTo(std::uint64_t sample) {
  const std::uint64_t until = std::min(sample, sound_.settled());
  while (sound_.rendered() < until) {
    const auto count =
        static_cast<std::size_t>(std::min<std::uint64_t>(until - sound_.rendered(), chunk_.size()));
    const std::span<std::int16_t> out(chunk_.data(), count);
    sound_.render(out);
    sink_.sound(out);
  }
}

}  // namespace vorpax
