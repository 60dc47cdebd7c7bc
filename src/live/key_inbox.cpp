/*
 * Queues key events under one mutex until the program's thread drains them, and lets that thread
 * wait either asleep on the condition variable or by turning a frontend's loop.
 */
#include "live/key_inbox.h"

namespace vorpax {

void KeyInbox::keyDown(const KeyEvent& event) {
  if (dropping_ && dropping_()) return;
  {
    std::lock_guard lock(mutex_);
    waiting_.push_back(event);
  }
  arrived_.notify_all();
}

bool KeyInbox::waitForEvent(std::chrono::nanoseconds timeout) {
  if (turn_) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      {
        std::lock_guard lock(mutex_);
        if (!waiting_.empty() || interrupted_) return !waiting_.empty();
      }
      const auto left = until - std::chrono::steady_clock::now();
      if (left <= std::chrono::nanoseconds(0)) return false;
      // Called with mutex_ released: the loop turned here may call keyDown on this same thread,
      // which locks mutex_ and would otherwise deadlock.
      turn_(left);
    }
  }
  std::unique_lock lock(mutex_);
  arrived_.wait_for(lock, timeout, [this] { return !waiting_.empty() || interrupted_; });
  return !waiting_.empty();
}

void KeyInbox::turnWhileWaiting(std::function<void(std::chrono::nanoseconds)> turn) {
  turn_ = std::move(turn);
}

void KeyInbox::interrupt() {
  {
    std::lock_guard lock(mutex_);
    interrupted_ = true;
  }
  arrived_.notify_all();
}

std::vector<KeyEvent> KeyInbox::take() {
  std::vector<KeyEvent> taken;
  std::lock_guard lock(mutex_);
  taken.swap(waiting_);
  return taken;
}

std::function<void(ProgramTicks)> keyHandOver(KeyInbox& inbox, KeySink& keys, KeyTaken taken) {
  return [&inbox, &keys, taken = std::move(taken)](ProgramTicks now) {
    // take() empties the inbox before the first key is delivered, so a key that arrives during the
    // loop stays queued for the next hand-over.
    for (const KeyEvent& key : inbox.take()) {
      keys.keyDown(key);
      if (taken) taken(now, key);
    }
  };
}

}  // namespace vorpax
