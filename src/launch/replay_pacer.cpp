#include "launch/replay_pacer.h"

#include <algorithm>

#include "platform/system.h"

namespace vorpax {

namespace {

bool endsReplay(const KeyEvent& key) {
  const bool ctrlC = key.hasCharacter && key.character == 3;
  const bool ctrlBreak = !key.hasCharacter && key.keyCode == 0;
  return ctrlC || ctrlBreak;
}

}  // namespace

ReplayPacer::ReplayPacer(ScriptedPacer& script, KeyInbox& playersKeys, const RunStop& stop)
    : script_(script),
      playersKeys_(playersKeys),
      stop_(stop),
      start_(std::chrono::steady_clock::now()) {}

void ReplayPacer::stopWhenAsked() {
  stop_.throwIfRequested();
  // Once the recording is over, any key ends the replay where it is.
  const bool over = script_.exhausted();
  for (const KeyEvent& key : playersKeys_.take()) {
    if (over || endsReplay(key)) throw RunStopped{kExitReplayEnded};
  }
}

void ReplayPacer::sleepUntilProgramTime(ProgramTicks t) {
  const auto until = start_ + durationOfTicks(t);
  for (;;) {
    stopWhenAsked();
    const auto now = std::chrono::steady_clock::now();
    if (now >= until) return;
    playersKeys_.waitForEvent(until - now);  // a key typed wakes it, to be looked at
  }
}

PaceDecision ReplayPacer::reachTime(ProgramTicks now) {
  sleepUntilProgramTime(now);
  PaceDecision decision = script_.reachTime(now);
  decision.nextDeadline = std::min(decision.nextDeadline, now + kPaceInterval);
  const std::int64_t frame = (std::chrono::steady_clock::now() - start_) / kPresentInterval;
  if (frame != lastPresentFrame_) {
    decision.present = true;
    lastPresentFrame_ = frame;
  }
  return decision;
}

ProgramTicks ReplayPacer::idle(ProgramTicks now, IdleKind kind) {
  // The recording is over: nothing more will come for the program to wait for.
  // Its last screen stays until the player presses a key.
  if (script_.exhausted()) {
    for (;;) {
      stop_.throwIfRequested();
      if (!playersKeys_.take().empty()) break;
      playersKeys_.waitForEvent(std::chrono::hours(1));
    }
    throw RunStopped{kExitReplayEnded};
  }
  const ProgramTicks next = script_.nextDeadline();
  if (next != kNever) sleepUntilProgramTime(std::max(now, next));
  return script_.idle(now, kind);
}

}  // namespace vorpax
