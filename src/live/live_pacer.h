#pragma once
// The live pacer: keeps real time in step with program time. When the program
// is ahead it sleeps (never spins) until real time catches up; while the program
// waits for a key, polled or not, it blocks until a key event comes, and program
// time then jumps to the real time at which the wait ended. While the program is held
// (the terminal too small to show it) the pacer blocks the program at its next
// pace or wait, and program time stands still: the time held is left out of
// real time, so the program goes on afterwards where it was, at its pace.
//
// It paces the program on a beat at first: it sleeps at every deadline, 1/120 s
// of program time apart, and asks for a present once a 1/60 s frame. Paced by
// changes (paceByChanges), the program runs ahead of real time while nothing
// of it can be seen or heard, and its thread sleeps only for what can
// (through PacedDisplay and PacedSpeaker), when further ahead than kRunAhead
// (a key that comes ends that sleep), or in a wait for a key. Keys are taken
// at its deadlines and waits either way.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>

#include "live/paced_output.h"
#include "platform/pacer.h"

namespace vorpax {

using PacerTime = std::chrono::steady_clock::time_point;

// The world as the pacer sees it; tests give it a clock that never sleeps.
struct PacerWorld {
  std::function<PacerTime()> now;
  std::function<void(PacerTime)> sleepUntil;
  // Blocks until a key event waits for the program (a trap key's press too) or
  // the timeout passes; true when one waits.
  std::function<bool(std::chrono::nanoseconds)> waitForKey;
  // Hands the key events that wait to the program, taken at this program time.
  // May be empty: the keys reach the keyboard by themselves.
  std::function<void(ProgramTicks)> takeKeys;
  // Blocks, without spinning, while the program is held; returns at once when
  // it is not. May be empty: never held.
  std::function<void()> waitWhileHeld;
  // How long the program has been held in all before real time t. May be empty.
  std::function<std::chrono::nanoseconds(PacerTime)> heldBefore;
};

// Whether the program is held, and for how long it has been: set by the display,
// waited on by the pacer.
class ProgramHold {
 public:
  void setHeld(bool held, PacerTime now);
  bool held() const;
  void waitWhileHeld();
  std::chrono::nanoseconds heldBefore(PacerTime t) const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable released_;
  bool held_ = false;                   // guarded by mutex_
  PacerTime since_{};                   // guarded by mutex_: when the hold began
  std::chrono::nanoseconds before_{0};  // guarded by mutex_: the holds that ended
};

// How often the pacer is consulted while the program runs (1/120 s), and the
// frame of real time (1/60 s) in which it asks for one present at most.
inline constexpr ProgramTicks kPaceInterval = kTimerHz / 120;
inline constexpr std::chrono::nanoseconds kPresentInterval{1'000'000'000 / 60};
// A poll that finds no key waits this long at most for a key event before the
// program polls again: the screen needs no wake-up of the program (the display
// keeps the blink going by itself: on its own thread, or in the page's wait for
// a key), and program time catches up when the wait ends.
inline constexpr std::chrono::nanoseconds kPollWait = std::chrono::hours(1);

// Real time as timer ticks, and back (exact to the tick, no overflow for years).
ProgramTicks ticksOfDuration(std::chrono::nanoseconds d);
std::chrono::nanoseconds durationOfTicks(ProgramTicks t);

class LivePacer final : public Pacer, public OutputPace {
 public:
  // Program time 0 is the world's now at construction.
  explicit LivePacer(PacerWorld world);

  // From here on: a present asked at the first deadline of every frame of
  // program time, shown by PacedDisplay when it changed.
  void paceByChanges() { byChanges_ = true; }

  PaceDecision reachTime(ProgramTicks now) override;
  ProgramTicks idle(ProgramTicks now, IdleKind kind) override;
  void awaitShow() override;
  void awaitSound(ProgramTicks at) override;
  void awaitSoundStart(ProgramTicks at) override;

 private:
  // Real time since the start, the time held left out, as timer ticks.
  ProgramTicks realTicks(PacerTime t) const;
  std::chrono::nanoseconds heldBefore(PacerTime t) const;
  void waitWhileHeld();
  void takeKeys(ProgramTicks now);
  // Sleeps until real time, the time held left out, reaches program time t.
  void sleepUntilProgramTime(ProgramTicks t);
  // Real time in frames of kPresentInterval: one present a frame at most.
  std::int64_t frameAt(PacerTime t) const;

  PacerWorld world_;
  PacerTime start_;
  std::int64_t lastPresentFrame_ = -1;
  bool byChanges_ = false;
  ProgramTicks lastCall_ = 0;         // the program time of the last deadline or wait
  std::uint64_t lastFrame_ = kNever;  // paced by changes: the frame of program time last presented
  // Paced by changes: the real time (the time held left out) the last change was shown at.
  std::optional<std::chrono::nanoseconds> lastShown_;
};

}  // namespace vorpax
