#pragma once
// The signals that end a run from outside (SIGTERM, SIGINT, SIGHUP by
// default), taken on a thread of their own instead of in a handler, so that
// the run can end as a closed window ends it: through the program's thread,
// its files closed or left as they were.

#include <signal.h>

#include <atomic>
#include <functional>
#include <initializer_list>
#include <thread>

namespace vorpax {

class EndingSignals {
 public:
  // Blocks the signals for the calling thread, and so for every thread it
  // starts later (SDL's among them); construct it before any other thread. The
  // signal thread calls onSignal with each one's number.
  explicit EndingSignals(std::function<void(int)> onSignal,
                         std::initializer_list<int> signals = {SIGTERM, SIGINT, SIGHUP});
  ~EndingSignals();  // ends the signal thread; puts the calling thread's mask back
  EndingSignals(const EndingSignals&) = delete;
  EndingSignals& operator=(const EndingSignals&) = delete;

  // Puts the mask found at construction back for the calling thread: a program
  // it hands over to inherits the mask, and must find the one this one found.
  void restoreMask() const;
  // The first signal taken, or 0 for none yet.
  int firstTaken() const { return first_.load(); }

 private:
  void run();

  std::function<void(int)> onSignal_;
  sigset_t set_;
  sigset_t previous_;
  std::atomic<int> first_{0};
  std::atomic<bool> ending_{false};
  std::thread thread_;
};

// Ends the process as the signal's default action does: the action reset, the
// signal unblocked for the calling thread and raised.
[[noreturn]] void endBySignalDefault(int signal);

}  // namespace vorpax
