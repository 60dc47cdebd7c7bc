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

bool types(const KeyEvent& key, char character) {
  return key.hasCharacter && key.character == static_cast<std::uint8_t>(character);
}

constexpr int kFastest = 8;

}  // namespace

ReplayPacer::ReplayPacer(ScriptedPacer& script, KeyInbox& playersKeys, const RunStop& stop)
    : script_(script),
      playersKeys_(playersKeys),
      stop_(stop),
      start_(Clock::now()),
      anchorReal_(start_) {}

void ReplayPacer::anchor(Clock::time_point now) {
  anchorTicks_ = programTimeAt(now);
  anchorReal_ = now;
}

ProgramTicks ReplayPacer::programTimeAt(Clock::time_point now) const {
  if (now <= anchorReal_) return anchorTicks_;
  return anchorTicks_ + ticksOfDuration((now - anchorReal_) * speed_);
}

ReplayPacer::Clock::time_point ReplayPacer::realTimeOf(ProgramTicks t) const {
  const ProgramTicks since = t > anchorTicks_ ? t - anchorTicks_ : 0;
  return anchorReal_ + durationOfTicks(since) / speed_;
}

void ReplayPacer::takePlayersKeys() {
  for (;;) {
    stop_.throwIfRequested();
    for (const KeyEvent& key : playersKeys_.take()) {
      if (endsReplay(key)) throw RunStopped{kExitReplayEnded};
      if (types(key, ' ')) {
        // Program time stands still while paused: it goes on from where it stood.
        if (paused_) {
          anchorReal_ = Clock::now();
        } else {
          anchor(Clock::now());
        }
        paused_ = !paused_;
      } else if (types(key, '+') || types(key, '-')) {
        if (!paused_) anchor(Clock::now());
        speed_ = types(key, '+') ? std::min(speed_ * 2, kFastest) : std::max(speed_ / 2, 1);
      } else if (script_.exhausted()) {
        throw RunStopped{kExitReplayEnded};  // the recording is over
      }
    }
    if (!paused_) return;
    playersKeys_.waitForEvent(std::chrono::hours(1));
  }
}

void ReplayPacer::sleepUntil(const std::function<Clock::time_point()>& until) {
  for (;;) {
    takePlayersKeys();
    const auto at = until();
    const auto now = Clock::now();
    if (now >= at) return;
    playersKeys_.waitForEvent(at - now);  // a key typed wakes it, to be looked at
  }
}

void ReplayPacer::sleepUntilProgramTime(ProgramTicks t) {
  sleepUntil([this, t] { return realTimeOf(t); });
}

PaceDecision ReplayPacer::reachTime(ProgramTicks now) {
  // As far ahead of real time as the live game runs at most (the player's
  // keys end the wait, to be looked at).
  if (now > programTimeAt(Clock::now()) + kRunAhead) sleepUntilProgramTime(now);
  takePlayersKeys();
  lastCall_ = now;
  PaceDecision decision = script_.reachTime(now);
  decision.nextDeadline = std::min(decision.nextDeadline, now + kPaceInterval);
  decision.present = now / kFrameTicks != lastFrame_;
  lastFrame_ = now / kFrameTicks;
  return decision;
}

void ReplayPacer::awaitShow() {
  const auto due = [this] {
    const Clock::time_point at = realTimeOf(lastCall_);
    return lastShown_ ? std::max(at, *lastShown_ + kPresentInterval) : at;
  };
  const bool late = Clock::now() >= due();
  sleepUntil(due);
  // A late change is shown at once, the next a frame after it; one on time
  // counts from when it was due, so that sleeps' overshoots do not add up and
  // hold the program back behind real time.
  lastShown_ = late ? Clock::now() : due();
}

void ReplayPacer::awaitSound(ProgramTicks at) {
  if (at > programTimeAt(Clock::now()) + kSoundLead) sleepUntilProgramTime(at);
}

void ReplayPacer::awaitSoundStart(ProgramTicks at) {
  if (at > programTimeAt(Clock::now())) sleepUntilProgramTime(at);
}

ProgramTicks ReplayPacer::idle(ProgramTicks now, IdleKind kind) {
  // The recording is over: nothing more will come for the program to wait for.
  // Its last screen stays until the player presses a key.
  if (script_.exhausted()) {
    for (;;) {
      stop_.throwIfRequested();
      if (!playersKeys_.take().empty()) break;  // any key, the controls too
      playersKeys_.waitForEvent(std::chrono::hours(1));
    }
    throw RunStopped{kExitReplayEnded};
  }
  const ProgramTicks next = script_.nextDeadline();
  if (next != kNever) sleepUntilProgramTime(std::max(now, next));
  lastCall_ = script_.idle(now, kind);
  lastFrame_ = lastCall_ / kFrameTicks;
  return lastCall_;
}

}  // namespace vorpax
