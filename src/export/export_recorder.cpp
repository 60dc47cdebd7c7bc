/*
 * Taps a run for its exports: the pacer requests a screen in each new frame it reaches and notes
 * waits, while the display hands presented screens on, both through one shared recording.
 */
#include "export/export_recorder.h"

#include <algorithm>

#include "pc/frame_clock.h"

namespace vorpax {

void CastDisplay::present(const ScreenView& view) {
  const ProgramTicks now = clock_();
  if (recording_.recordsCast) castPresent(recording_.cast, recording_.timeline, now, view);
  if (recording_.follower) recording_.follower->presented(now, view);
}

ProgramTicks frameStart(std::uint64_t frame) {
  // Rounded up, since a start rounded down could still count as frame - 1 in frameAt.
  return (frame * kTimerHz + kFramesPerSecond - 1) / kFramesPerSecond;
}

std::uint64_t frameAt(ProgramTicks t) {
  return t * kFramesPerSecond / kTimerHz;
}

PaceDecision FramePacer::reachTime(ProgramTicks now) {
  PaceDecision decision = inner_.reachTime(now);
  const std::uint64_t frame = frameAt(now);
  // The flag lets the very first call present, as frame 0 equals lastPresentFrame_'s initial
  // value.
  if (!presented_ || frame != lastPresentFrame_) {
    decision.present = true;
    presented_ = true;
    lastPresentFrame_ = frame;
  }
  // Strictly after now, because now still lies in `frame`.
  decision.nextDeadline = std::min(decision.nextDeadline, frameStart(frame + 1));
  if (recording_.follower) recording_.follower->reached(now);
  return decision;
}

ProgramTicks FramePacer::idle(ProgramTicks now, IdleKind kind) {
  const ProgramTicks after = inner_.idle(now, kind);
  if (after > now) {
    const KeyWait wait{now, after};
    addWait(recording_.timeline, wait);
    if (recording_.recordsCast) castWait(recording_.cast, recording_.timeline, wait);
  }
  return after;
}

}  // namespace vorpax
