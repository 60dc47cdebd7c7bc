#pragma once
// What a headless run records for its exports, and the two stand-ins that
// record it: a display that takes each presented screen into the cast (and to
// the export that follows the run, if any), and a pacer around the run's own
// that asks for the screen every 1/60 s of program time (as the live pacer
// does, so that play is seen between the waits for a key) and notes each wait
// for a key. Neither changes what the program does: the wrapped pacer
// delivers the same keys at the same program times.

#include <functional>
#include <string>

#include "export/asciicast.h"
#include "export/timeline.h"
#include "platform/display.h"
#include "platform/pacer.h"

namespace vorpax {

// An export that follows the run as it goes (the video), beside the cast.
class ExportFollower {
 public:
  virtual ~ExportFollower() = default;
  // The screen presented at program time t.
  virtual void presented(ProgramTicks t, const ScreenView& view) = 0;
  // Program time reached t. The console has run the tone engine up to t's
  // step first, so the speaker has told every event before that step's start;
  // every wait for a key before t is in the timeline.
  virtual void reached(ProgramTicks t) = 0;
};

struct ExportRecording {
  ExportTimeline timeline;
  CastFrames cast;
  bool recordsCast = true;             // without a cast, the frames are not kept
  ExportFollower* follower = nullptr;  // told of the run too, when there is one
};

// Records each presented screen at the program time `clock` tells.
class CastDisplay final : public Display {
 public:
  CastDisplay(ExportRecording& recording, std::function<ProgramTicks()> clock)
      : recording_(recording), clock_(std::move(clock)) {}
  void present(const ScreenView& view) override;

 private:
  ExportRecording& recording_;
  std::function<ProgramTicks()> clock_;
};

// The first program time of each 1/60 s of program time: frame k begins here.
ProgramTicks frameStart(std::uint64_t frame);
std::uint64_t frameAt(ProgramTicks t);

class FramePacer final : public Pacer {
 public:
  FramePacer(Pacer& inner, ExportRecording& recording) : inner_(inner), recording_(recording) {}

  // The inner pacer's decision, with a present once in every 1/60 s and a
  // deadline no later than the next one's start.
  PaceDecision reachTime(ProgramTicks now) override;
  // The inner pacer's wait, noted in the timeline and the cast.
  ProgramTicks idle(ProgramTicks now, IdleKind kind) override;

 private:
  Pacer& inner_;
  ExportRecording& recording_;
  bool presented_ = false;
  std::uint64_t lastPresentFrame_ = 0;
};

}  // namespace vorpax
