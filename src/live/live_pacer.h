#pragma once
// The live pacer: keeps real time in step with program time. When the program
// is ahead it sleeps (never spins) until real time catches up; while the program
// waits for a key it blocks on the keyboard, and program time then jumps to the
// real time at which the wait ended.

#include <chrono>
#include <functional>

#include "platform/pacer.h"

namespace vorpax {

using PacerTime = std::chrono::steady_clock::time_point;

// The world as the pacer sees it; tests give it a clock that never sleeps.
struct PacerWorld {
  std::function<PacerTime()> now;
  std::function<void(PacerTime)> sleepUntil;
  // Blocks until the key queue holds a key or the timeout passes; true when it holds one.
  std::function<bool(std::chrono::nanoseconds)> waitForKey;
};

// How often the pacer is consulted while the program runs (1/120 s), and the
// frame of real time (1/60 s) in which it asks for one present at most.
inline constexpr ProgramTicks kPaceInterval = kTimerHz / 120;
inline constexpr std::chrono::nanoseconds kPresentInterval{1'000'000'000 / 60};
// A poll that finds no key waits this long for one before the program polls again.
inline constexpr std::chrono::nanoseconds kPollWait = kPresentInterval;

// Real time as timer ticks, and back (exact to the tick, no overflow for years).
ProgramTicks ticksOfDuration(std::chrono::nanoseconds d);
std::chrono::nanoseconds durationOfTicks(ProgramTicks t);

class LivePacer final : public Pacer {
 public:
  // Program time 0 is the world's now at construction.
  explicit LivePacer(PacerWorld world);

  PaceDecision reachTime(ProgramTicks now) override;
  ProgramTicks idle(ProgramTicks now, IdleKind kind) override;

 private:
  ProgramTicks realTicks(PacerTime t) const;
  // Real time in frames of kPresentInterval: one present a frame at most.
  std::int64_t frameAt(PacerTime t) const;

  PacerWorld world_;
  PacerTime start_;
  std::int64_t lastPresentFrame_ = -1;
};

}  // namespace vorpax
