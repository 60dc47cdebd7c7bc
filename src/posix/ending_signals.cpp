#include "posix/ending_signals.h"

#include <pthread.h>
#include <unistd.h>

namespace vorpax {

EndingSignals::EndingSignals(std::function<void(int)> onSignal, std::initializer_list<int> signals)
    : onSignal_(std::move(onSignal)) {
  sigemptyset(&set_);
  for (int signal : signals)
    sigaddset(&set_, signal);
  pthread_sigmask(SIG_BLOCK, &set_, &previous_);
  thread_ = std::thread([this] { run(); });
}

EndingSignals::~EndingSignals() {
  ending_.store(true);
  // The thread waits for exactly these signals: the first of them sent to it
  // alone ends its wait.
  int wake = SIGTERM;
  for (int signal = 1; signal < NSIG; ++signal) {
    if (sigismember(&set_, signal) == 1) {
      wake = signal;
      break;
    }
  }
  pthread_kill(thread_.native_handle(), wake);
  thread_.join();
  restoreMask();
}

void EndingSignals::restoreMask() const {
  pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

void EndingSignals::run() {
  for (;;) {
    int signal = 0;
    if (sigwait(&set_, &signal) != 0) continue;
    if (ending_.load()) return;
    int none = 0;
    first_.compare_exchange_strong(none, signal);
    onSignal_(signal);
  }
}

void endBySignalDefault(int signal) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  raise(signal);  // pending while blocked here, delivered as soon as unblocked
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  _exit(128 + signal);  // not reached: the default action ends the process
}

}  // namespace vorpax
