/*
 * Blocks the ending signals before starting a thread that inherits the blocked mask, so sigwait
 * there takes them one by one and passes each to the callback.
 */
#include "window/ending_signals.h"

#include <pthread.h>

namespace vorpax {

sigset_t EndingSignals::signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGHUP);
  return set;
}

EndingSignals::EndingSignals(std::function<void(int)> onSignal) : onSignal_(std::move(onSignal)) {
  const sigset_t set = signals();
  pthread_sigmask(SIG_BLOCK, &set, &previous_);
  thread_ = std::thread([this] { run(); });
}

EndingSignals::~EndingSignals() {
  // Set before the SIGHUP below, or the woken thread would report that signal to onSignal_ and
  // wait again.
  ending_.store(true);
  // The thread waits for exactly these signals: one sent to it alone ends its wait.
  pthread_kill(thread_.native_handle(), SIGHUP);
  // Also waits out an onSignal_ call still running, so the callback must not destroy this object.
  thread_.join();
  restoreMask();
}

void EndingSignals::restoreMask() const {
  pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

void EndingSignals::run() {
  const sigset_t set = signals();
  for (;;) {
    int signal = 0;
    if (sigwait(&set, &signal) != 0) continue;
    if (ending_.load()) return;
    onSignal_(signal);
  }
}

}  // namespace vorpax
