#pragma once
// The signals that end a run from outside (SIGTERM, SIGINT, SIGHUP), taken on
// a thread of their own instead of in a handler, so that the run can end as a
// closed window ends it: through the program's thread, its files closed or
// left as they were.

#include <signal.h>

#include <atomic>
#include <functional>
#include <thread>

namespace vorpax {

class EndingSignals {
 public:
  // Blocks the signals for the calling thread, and so for every thread it
  // starts later (SDL's among them); construct it before any other thread. The
  // signal thread calls onSignal with each one's number.
  explicit EndingSignals(std::function<void(int)> onSignal);
  ~EndingSignals();  // ends the signal thread; puts the calling thread's mask back
  EndingSignals(const EndingSignals&) = delete;
  EndingSignals& operator=(const EndingSignals&) = delete;

  // Puts the mask found at construction back for the calling thread: a program
  // it hands over to inherits the mask, and must find the one this one found.
  void restoreMask() const;

  static sigset_t signals();

 private:
  void run();

  std::function<void(int)> onSignal_;
  sigset_t previous_;
  std::atomic<bool> ending_{false};
  std::thread thread_;
};

}  // namespace vorpax
