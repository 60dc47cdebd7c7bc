#include "terminal/terminal_restore.h"

#include <fcntl.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <initializer_list>
#include <iterator>
#include <span>
#include <string_view>

#include "posix/ending_signals.h"
#include "terminal/terminal_probe.h"
#include "terminal/terminal_render.h"

namespace vorpax {
namespace {

// Written once before the restore is armed, then only read.
int gTtyFd = -1;
int gOutputFd = -1;
termios gSaved{};
termios gRaw{};

// The cursor style's bytes, written once before their length is published.
char gCursorStyle[8] = {};
std::atomic<int> gCursorStyleLength{0};
std::atomic<bool> gCursorStyleSet{false};

std::atomic<bool> gChanged{false};
std::atomic<bool> gKeyboardPushed{false};
std::atomic<bool> gSuspended{false};  // restored by a stop, to be entered again on resume
std::atomic<int> gWakeFd{-1};
std::atomic<void (*)()> gEndingHook{nullptr};

// What else must not outlive the process, done right before a signal ends it.
void runEndingHook() {
  if (void (*hook)() = gEndingHook.load()) hook();
}

static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "the signal handlers need lock-free flags");

// The faults a thread brings on itself: delivered to that thread, whatever it
// blocks, so they restore in their handler.
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};
// Every other catchable signal whose default action ends the process.
constexpr int kOutsideEndingSignals[] = {SIGTERM, SIGHUP,  SIGINT,    SIGQUIT, SIGUSR1,
                                         SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
                                         SIGXFSZ, SIGPIPE, SIGIO,     SIGPWR,  SIGSTKFLT};
constexpr int kOutsideOtherSignals[] = {SIGTSTP, SIGCONT, SIGWINCH};

constexpr int kHandledCount = static_cast<int>(
    std::size(kFaultSignals) + std::size(kOutsideEndingSignals) + std::size(kOutsideOtherSignals));

// What installTerminalHandlers found, for restoreStartSignals.
struct StartSignals {
  bool recorded = false;
  sigset_t mask{};
  int signals[kHandledCount] = {};
  struct sigaction actions[kHandledCount] = {};
};
StartSignals gStart;

// How long the restore's own bytes may wait for the terminal to take them.
constexpr long kRestoreWriteWaitMs = 100;

long millisecondsNow() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

// Writes the pieces in order, the descriptor non-blocking meanwhile, retrying
// until kRestoreWriteWaitMs has passed: a terminal that takes no bytes (or a
// writer stuck inside write() on it) loses them rather than holding the end.
void writeBounded(int fd, std::initializer_list<std::string_view> pieces) {
  const int flags = fcntl(fd, F_GETFL);
  const bool toggled =
      flags >= 0 && (flags & O_NONBLOCK) == 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
  const long deadline = millisecondsNow() + kRestoreWriteWaitMs;
  for (std::string_view bytes : pieces) {
    while (!bytes.empty()) {
      ssize_t n = ::write(fd, bytes.data(), bytes.size());
      if (n > 0) {
        bytes.remove_prefix(static_cast<std::size_t>(n));
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else if (n < 0 && errno == EAGAIN && millisecondsNow() < deadline) {
        timespec pause{0, 1'000'000};
        nanosleep(&pause, nullptr);
      } else {
        break;
      }
    }
  }
  // Put back: the description may be shared with the shell, or with the program
  // handed over to.
  if (toggled) fcntl(fd, F_SETFL, flags);
}

void setAction(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(signal, &action, nullptr);
}

bool isOutsideEnding(int signal) {
  return std::find(std::begin(kOutsideEndingSignals), std::end(kOutsideEndingSignals), signal) !=
         std::end(kOutsideEndingSignals);
}

// Restores, then lets the signal do what it would have done without us.
void onFault(int signal) {
  int savedErrno = errno;
  restoreTerminal();
  runEndingHook();
  setAction(signal, SIG_DFL);
  raise(signal);  // blocked until this handler returns, then delivered
  errno = savedErrno;
}

void onOutsideSignal(int signal);

// With no thread to pass the signal to, the handler acts itself.
void actInHandler(int signal) {
  if (signal == SIGTSTP) {
    suspendTerminal();
    setAction(SIGTSTP, SIG_DFL);
    raise(SIGTSTP);  // delivered when this handler returns
  } else if (signal == SIGCONT) {
    setAction(SIGTSTP, onOutsideSignal);
    enterAgain();
  } else if (signal != SIGWINCH) {
    onFault(signal);
  }
}

void onOutsideSignal(int signal) {
  int savedErrno = errno;
  const int fd = gWakeFd.load();
  const char byte = static_cast<char>(signal);
  // A full pipe already wakes the reader; a signal that ends the process must
  // not be lost in it, though.
  const bool passed = fd >= 0 && ::write(fd, &byte, 1) == 1;
  if (!passed && (fd < 0 || isOutsideEnding(signal))) actInHandler(signal);
  errno = savedErrno;
}

[[noreturn]] void onTerminate() {
  restoreTerminal();
  std::abort();
}

void recordStart() {
  if (gStart.recorded) return;
  pthread_sigmask(SIG_SETMASK, nullptr, &gStart.mask);
  int i = 0;
  for (const auto& group :
       {std::span<const int>(kFaultSignals), std::span<const int>(kOutsideEndingSignals),
        std::span<const int>(kOutsideOtherSignals)}) {
    for (int signal : group) {
      gStart.signals[i] = signal;
      sigaction(signal, nullptr, &gStart.actions[i]);
      ++i;
    }
  }
  gStart.recorded = true;
}

}  // namespace

void armTerminalRestore(int ttyFd, int outputFd, const termios& saved, const termios& raw) {
  gTtyFd = ttyFd;
  gOutputFd = outputFd;
  gSaved = saved;
  gRaw = raw;
  gChanged.store(true);
}

void noteKeyboardFlagsPushed() {
  gKeyboardPushed.store(true);
}

void setEndingHook(void (*hook)()) {
  gEndingHook.store(hook);
}

void setCursorStyleRestore(int style) {
  if (style < 0 || style > 99 || gCursorStyleSet.exchange(true)) return;
  int length = 0;
  gCursorStyle[length++] = '\x1b';
  gCursorStyle[length++] = '[';
  if (style >= 10) gCursorStyle[length++] = static_cast<char>('0' + style / 10);
  gCursorStyle[length++] = static_cast<char>('0' + style % 10);
  gCursorStyle[length++] = ' ';
  gCursorStyle[length++] = 'q';
  gCursorStyleLength.store(length, std::memory_order_release);
}

std::string_view cursorStyleRestore() {
  const int length = gCursorStyleLength.load(std::memory_order_acquire);
  if (length == 0) return kCursorShapeReset;
  return std::string_view(gCursorStyle, static_cast<std::size_t>(length));
}

void restoreTerminal() {
  if (!gChanged.exchange(false)) return;
  const std::string_view pop = gKeyboardPushed.load() ? kKeyboardFlagsPop : std::string_view();
  writeBounded(gOutputFd, {pop, kTerminalRestoreBeforeCursor, cursorStyleRestore(),
                           kTerminalRestoreAfterCursor});
  tcsetattr(gTtyFd, TCSANOW, &gSaved);
  // Keys and late replies still unread would otherwise reach the shell.
  tcflush(gTtyFd, TCIFLUSH);
}

bool terminalChanged() {
  return gChanged.load(std::memory_order_relaxed);
}

void installTerminalHandlers() {
  recordStart();
  for (int signal : kFaultSignals)
    setAction(signal, onFault);
  for (int signal : kOutsideEndingSignals)
    setAction(signal, onOutsideSignal);
  for (int signal : kOutsideOtherSignals)
    setAction(signal, onOutsideSignal);
  std::set_terminate(onTerminate);
  static bool atExitInstalled = false;
  if (!atExitInstalled) {
    std::atexit(restoreTerminal);
    atExitInstalled = true;
  }
}

void restoreStartSignals() {
  if (!gStart.recorded) return;
  for (int i = 0; i < kHandledCount; ++i)
    sigaction(gStart.signals[i], &gStart.actions[i], nullptr);
  pthread_sigmask(SIG_SETMASK, &gStart.mask, nullptr);
  gStart.recorded = false;  // a later install records afresh
}

void setSignalWakeFd(int fd) {
  gWakeFd.store(fd);
}

sigset_t outsideSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : kOutsideEndingSignals)
    sigaddset(&set, signal);
  for (int signal : kOutsideOtherSignals)
    sigaddset(&set, signal);
  return set;
}

bool isOutsideSignal(int signal) {
  const sigset_t set = outsideSignals();
  return signal > 0 && signal < NSIG && sigismember(&set, signal) == 1;
}

OutsideSignalsBlocked::OutsideSignalsBlocked() {
  const sigset_t blocked = outsideSignals();
  pthread_sigmask(SIG_BLOCK, &blocked, &previous_);
}

OutsideSignalsBlocked::~OutsideSignalsBlocked() {
  pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

void endBySignal(int signal) {
  runEndingHook();
  endBySignalDefault(signal);
}

void suspendTerminal() {
  if (!terminalChanged()) return;
  restoreTerminal();
  gSuspended.store(true);
}

void stopBySignal() {
  setAction(SIGTSTP, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, SIGTSTP);
  sigset_t previous;
  raise(SIGTSTP);
  pthread_sigmask(SIG_UNBLOCK, &only, &previous);  // the stop takes effect here
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  setAction(SIGTSTP, onOutsideSignal);
}

bool enterAgain() {
  if (!gSuspended.exchange(false)) return false;
  tcsetattr(gTtyFd, TCSANOW, &gRaw);
  if (gKeyboardPushed.load()) {
    writeBounded(gOutputFd, {kTerminalEnter, kKeyboardFlagsPush});
  } else {
    writeBounded(gOutputFd, {kTerminalEnter});
  }
  gChanged.store(true);
  return true;
}

}  // namespace vorpax
