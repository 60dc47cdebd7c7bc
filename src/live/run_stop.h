#pragma once
// The one way to end a live run from outside the program: the window closed,
// a signal to the window game, the player ending a replay. The request is
// taken on the program's thread at its next call of the platform: the pacer
// and the display throw RunStopped, and a wait or sleep of the program's
// thread is cut short so that it does so at once.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "live/key_inbox.h"
#include "live/live_pacer.h"
#include "platform/pacer.h"

namespace vorpax {

// The exit code of a run ended by closing the window: the player's own way out.
inline constexpr int kExitWindowClosed = 0;
// A run ended by a signal exits with 128 + its number, as the shell reports it.
inline constexpr int exitCodeOfSignal(int signal) {
  return 128 + signal;
}

class RunStop {
 public:
  // Called after every request, to wake a wait the program's thread is in
  // elsewhere (the pacer's, for a key). Set before any request can come.
  void setWake(std::function<void()> wake);
  // The first request's exit code stays; later ones change nothing.
  void request(int exitCode);
  bool requested() const { return requested_.load(std::memory_order_acquire); }
  int exitCode() const { return exitCode_.load(std::memory_order_acquire); }
  // Throws RunStopped with the exit code once requested.
  void throwIfRequested() const;
  // Sleeps until the time comes; throws RunStopped when a request comes first.
  void sleepUntil(std::chrono::steady_clock::time_point time);

 private:
  std::atomic<bool> requested_{false};
  std::atomic<int> exitCode_{0};
  std::mutex mutex_;
  std::condition_variable requestCame_;
  std::function<void()> wake_;
};

// A pacer that takes the stop request first at every call.
class StoppingPacer final : public Pacer {
 public:
  StoppingPacer(Pacer& pacer, const RunStop& stop) : pacer_(pacer), stop_(stop) {}
  PaceDecision reachTime(ProgramTicks now) override;
  ProgramTicks idle(ProgramTicks now, IdleKind kind) override;

 private:
  Pacer& pacer_;
  const RunStop& stop_;
};

// Makes the live pacer's world end with `stop`: its sleeps and its waits for a
// key are cut short by a request and throw RunStopped, a wait woken through
// `inbox`. The wake stays set until stop.setWake(nullptr).
void endWithStop(PacerWorld& world, RunStop& stop, KeyInbox& inbox);

}  // namespace vorpax
