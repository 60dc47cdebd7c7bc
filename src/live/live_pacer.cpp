#include "live/live_pacer.h"

#include <algorithm>

namespace vorpax {
namespace {

constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;
// A wait for a key that needs no wake-up at all still wakes now and then: the
// condition variable's timeout must stay far from overflow.
constexpr std::chrono::hours kLongWait{1};

}  // namespace

ProgramTicks ticksOfDuration(std::chrono::nanoseconds d) {
  if (d.count() <= 0) return 0;
  const auto ns = static_cast<std::uint64_t>(d.count());
  const std::uint64_t seconds = ns / kNanosecondsPerSecond;
  const std::uint64_t rest = ns % kNanosecondsPerSecond;
  return seconds * kTimerHz + rest * kTimerHz / kNanosecondsPerSecond;
}

std::chrono::nanoseconds durationOfTicks(ProgramTicks t) {
  const std::uint64_t seconds = t / kTimerHz;
  const std::uint64_t rest = t % kTimerHz;
  // Rounded up, so that sleeping this long always reaches the tick.
  const std::uint64_t restNs = (rest * kNanosecondsPerSecond + kTimerHz - 1) / kTimerHz;
  return std::chrono::nanoseconds(
      static_cast<std::int64_t>(seconds * kNanosecondsPerSecond + restNs));
}

void ProgramHold::setHeld(bool held, PacerTime now) {
  {
    std::lock_guard lock(mutex_);
    if (held == held_) return;
    held_ = held;
    if (held) {
      since_ = now;
    } else if (now > since_) {
      before_ += now - since_;
    }
  }
  if (!held) released_.notify_all();
}

bool ProgramHold::held() const {
  std::lock_guard lock(mutex_);
  return held_;
}

void ProgramHold::waitWhileHeld() {
  std::unique_lock lock(mutex_);
  released_.wait(lock, [this] { return !held_; });
}

std::chrono::nanoseconds ProgramHold::heldBefore(PacerTime t) const {
  std::lock_guard lock(mutex_);
  return held_ && t > since_ ? before_ + (t - since_) : before_;
}

LivePacer::LivePacer(PacerWorld world) : world_(std::move(world)) {
  start_ = world_.now();
}

std::chrono::nanoseconds LivePacer::heldBefore(PacerTime t) const {
  return world_.heldBefore ? world_.heldBefore(t) : std::chrono::nanoseconds(0);
}

void LivePacer::waitWhileHeld() {
  if (world_.waitWhileHeld) world_.waitWhileHeld();
}

void LivePacer::takeKeys(ProgramTicks now) {
  if (world_.takeKeys) world_.takeKeys(now);
}

ProgramTicks LivePacer::realTicks(PacerTime t) const {
  return ticksOfDuration(t - start_ - heldBefore(t));
}

std::int64_t LivePacer::frameAt(PacerTime t) const {
  return (t - start_) / kPresentInterval;
}

void LivePacer::sleepUntilProgramTime(ProgramTicks t) {
  const PacerTime now = world_.now();
  if (t > realTicks(now)) world_.sleepUntil(start_ + heldBefore(now) + durationOfTicks(t));
}

void LivePacer::awaitShow() {
  waitWhileHeld();
  const PacerTime now = world_.now();
  std::chrono::nanoseconds at = durationOfTicks(lastCall_);
  if (lastShown_) at = std::max(at, *lastShown_ + kPresentInterval);
  const std::chrono::nanoseconds reached = now - start_ - heldBefore(now);
  if (at > reached) {
    world_.sleepUntil(start_ + heldBefore(now) + at);
    // Counted from when it was due: counted from the wake-up, each sleep's
    // overshoot would add to the next, and in a run of changed frames the
    // program would fall ever further behind real time, its sounds with it.
    lastShown_ = at;
  } else {
    // A change that comes late is shown at once, and the next one a frame after it.
    lastShown_ = reached;
  }
}

void LivePacer::awaitSound(ProgramTicks at) {
  waitWhileHeld();
  // Woken once, at the event's own time, for every event within kSoundLead after it.
  if (at > realTicks(world_.now()) + kSoundLead) sleepUntilProgramTime(at);
}

void LivePacer::awaitSoundStart(ProgramTicks at) {
  waitWhileHeld();
  sleepUntilProgramTime(at);
}

PaceDecision LivePacer::reachTime(ProgramTicks now) {
  waitWhileHeld();
  lastCall_ = now;
  if (byChanges_) {
    // Further ahead than kRunAhead, it waits until real time reaches this
    // deadline, or a key comes: that key is taken here, at this deadline.
    const PacerTime t = world_.now();
    if (now > realTicks(t) + kRunAhead)
      world_.waitForKey(start_ + heldBefore(t) + durationOfTicks(now) - t);
    // Keys typed meanwhile reach the program here, between two of its steps.
    takeKeys(now);
    const bool present = now / kFrameTicks != lastFrame_;
    lastFrame_ = now / kFrameTicks;
    return PaceDecision{now + kPaceInterval, present};
  }
  PacerTime t = world_.now();
  if (now > realTicks(t)) {
    world_.sleepUntil(start_ + heldBefore(t) + durationOfTicks(now));
    t = world_.now();
  }
  // Keys typed meanwhile reach the program here, between two of its steps.
  takeKeys(now);
  PaceDecision decision{now + kPaceInterval, false};
  const std::int64_t frame = frameAt(t);
  if (frame != lastPresentFrame_) {
    decision.present = true;
    lastPresentFrame_ = frame;
  }
  return decision;
}

ProgramTicks LivePacer::idle(ProgramTicks now, IdleKind kind) {
  waitWhileHeld();
  lastPresentFrame_ = frameAt(world_.now());  // the console presents right before it idles
  if (kind == IdleKind::Poll) {
    // Any key event ends it, a trap key's press too: the program checks its traps.
    world_.waitForKey(kPollWait);
  } else {
    // Waiting for a key needs nothing else: the display keeps the blink going by itself.
    while (!world_.waitForKey(kLongWait)) {
    }
  }
  // The program goes on at the real time the wait ended, with the keys of it.
  const ProgramTicks after = std::max(now, realTicks(world_.now()));
  takeKeys(after);
  lastCall_ = after;
  lastFrame_ = after / kFrameTicks;
  return after;
}

}  // namespace vorpax
