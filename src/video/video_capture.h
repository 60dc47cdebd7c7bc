#pragma once
// Which picture and which sound each frame of a video holds, decided as the
// run goes, on the export's clock (export/timeline.h: a wait for a key lasts
// at most two seconds, as in the cast and the WAV file).
//
// Frame k covers 1/60 s of the export's clock from frameStart(k) on, and shows
// the run at the last program time before the next frame starts (its moment):
// the screen last presented by then, in the blink phases of the 60 Hz frame
// of program time that moment falls in, as the PNG export draws a moment. A
// frame whose 1/60 s holds the end of a cut shows the program after the wait.
// The sound is the WAV export's samples, rendered as they are settled. The
// video lasts the whole run and a sound still sounding at its end; the frames
// after the end show the end.

#include <cstdint>
#include <span>
#include <vector>

#include "export/export_recorder.h"
#include "export/timeline.h"
#include "export/wav.h"
#include "headless/headless.h"
#include "pc/screen_copy.h"
#include "picture/picture.h"

namespace vorpax {

// The moment frame k shows, without the run's end: the last program time
// before frame k + 1 starts on the export's clock.
ProgramTicks frameMoment(const ExportTimeline& timeline, std::uint64_t frame);

// Takes the frames and the sound, in order.
class VideoSink {
 public:
  virtual ~VideoSink() = default;
  // The next frame shows the view in these phases.
  virtual void frame(const ScreenView& view, FramePhases phases) = 0;
  // The next samples of the sound (44 100 a second, mono).
  virtual void sound(std::span<const std::int16_t> samples) = 0;
};

class VideoCapture final : public ExportFollower {
 public:
  // The speaker's events are read as they are recorded; the timeline is the
  // run's, which the frame pacer keeps.
  VideoCapture(VideoSink& sink, const std::vector<SoundEvent>& speakerEvents,
               const ExportTimeline& timeline);

  void presented(ProgramTicks t, const ScreenView& view) override;
  void reached(ProgramTicks t) override;
  // The run ended at program time `end` with this screen (as the end's
  // picture and dump show it, though it may not have been presented): the
  // frames and samples still due.
  void finish(ProgramTicks end, const ScreenView& view);

  std::uint64_t frames() const { return nextFrame_; }
  std::uint64_t samples() const { return sound_.rendered(); }

 private:
  // Hands over the frames whose moment comes before t.
  void framesBefore(ProgramTicks t);
  void hearSpeaker();
  // Hands over the settled samples up to the given one.
  void soundUpTo(std::uint64_t sample);

  VideoSink& sink_;
  const std::vector<SoundEvent>& speakerEvents_;
  const ExportTimeline& timeline_;
  std::size_t eventsHeard_ = 0;
  SampleStream sound_;
  std::vector<std::int16_t> chunk_;
  ScreenCopy latest_;  // the screen last presented (blank before the first)
  std::uint64_t nextFrame_ = 0;
  bool finished_ = false;
};

}  // namespace vorpax
