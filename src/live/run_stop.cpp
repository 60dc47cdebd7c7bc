/*
 * A request sets the flag, then wakes both a sleep on the condition variable and, through the
 * callback, a wait for a key; the woken thread finds the flag and throws.
 */
#include "live/run_stop.h"

#include "platform/system.h"

namespace vorpax {

void RunStop::setWake(std::function<void()> wake) {
  std::lock_guard lock(mutex_);
  wake_ = std::move(wake);
}

void RunStop::request(int exitCode) {
  std::function<void()> wake;
  {
    std::lock_guard lock(mutex_);
    if (requested_.load(std::memory_order_relaxed)) return;
    exitCode_.store(exitCode, std::memory_order_relaxed);
    // Stored after the exit code, with release, so whoever sees the flag sees its code.
    requested_.store(true, std::memory_order_release);
    // Copied to run with the mutex released, so it may call back into this object.
    wake = wake_;
  }
  requestCame_.notify_all();
  if (wake) wake();
}

void RunStop::throwIfRequested() const {
  if (requested()) throw RunStopped{exitCode()};
}

void RunStop::sleepUntil(std::chrono::steady_clock::time_point time) {
  {
    std::unique_lock lock(mutex_);
    // The predicate is tested before waiting, so an earlier request ends the sleep at once.
    requestCame_.wait_until(lock, time,
                            [this] { return requested_.load(std::memory_order_relaxed); });
  }
  throwIfRequested();
}

PaceDecision StoppingPacer::reachTime(ProgramTicks now) {
  stop_.throwIfRequested();
  return pacer_.reachTime(now);
}

ProgramTicks StoppingPacer::idle(ProgramTicks now, IdleKind kind) {
  stop_.throwIfRequested();
  const ProgramTicks after = pacer_.idle(now, kind);
  stop_.throwIfRequested();
  return after;
}

void endWithStop(PacerWorld& world, RunStop& stop, KeyInbox& inbox) {
  stop.setWake([&inbox] { inbox.interrupt(); });
  world.sleepUntil = [&stop](PacerTime t) { stop.sleepUntil(t); };
  // The previous wait moves into the closure before the assignment replaces it.
  world.waitForKey = [&stop, wait = std::move(world.waitForKey)](std::chrono::nanoseconds timeout) {
    const bool waiting = wait(timeout);
    stop.throwIfRequested();
    return waiting;
  };
}

}  // namespace vorpax
