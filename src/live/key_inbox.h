#pragma once
// Key events from a live frontend's input thread, waiting for the program. The
// pacer hands them to the keyboard on the program's thread, at its own calls,
// so that every key is taken at a defined program time: what a recording notes
// of a key, and what a replay of it repeats exactly. A frontend whose loop
// runs on the program's thread (the window's) has the waits turn that loop.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/key_event.h"
#include "platform/program_clock.h"

namespace vorpax {

// Told of every key event the program takes, with the program time it took it at.
using KeyTaken = std::function<void(ProgramTicks, const KeyEvent&)>;

class KeyInbox final : public KeySink {
 public:
  // Events that come while `dropping` says so are dropped (typed at a notice,
  // meant for no screen of the game). It may be empty: nothing is dropped.
  explicit KeyInbox(std::function<bool()> dropping = {}) : dropping_(std::move(dropping)) {}

  // Any thread: queues the event and wakes a waiting program.
  void keyDown(const KeyEvent& event) override;
  // Blocks until an event waits or the timeout passes; true when one waits.
  bool waitForEvent(std::chrono::nanoseconds timeout);
  // From here on a wait turns the frontend's loop, for at most the time
  // given at a time, instead of sleeping: the loop that puts the keys here
  // runs on the waiting thread (the window's). A turn may end early (a wake-up
  // from another thread, after interrupt() too).
  void turnWhileWaiting(std::function<void(std::chrono::nanoseconds)> turn);
  // The waiting events, in the order they came; the inbox is empty after.
  std::vector<KeyEvent> take();
  // The run is stopping: every wait, now and later, returns at once.
  void interrupt();

 private:
  std::function<bool()> dropping_;
  std::function<void(std::chrono::nanoseconds)> turn_;  // set before any wait
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<KeyEvent> waiting_;  // guarded by mutex_
  bool interrupted_ = false;       // guarded by mutex_
};

// The pacer's hand-over of the keys waiting in `inbox` (PacerWorld::takeKeys):
// each goes to `keys`, oldest first, and is told to `taken` (which may be
// empty) with the program time the pacer takes it at.
std::function<void(ProgramTicks)> keyHandOver(KeyInbox& inbox, KeySink& keys, KeyTaken taken = {});

}  // namespace vorpax
