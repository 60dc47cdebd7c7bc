#include "terminal/terminal_restore.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <string_view>

#include "terminal/terminal_probe.h"
#include "terminal/terminal_render.h"

namespace vorpax {
namespace {

// Written once before the restore is armed, then only read.
int gTtyFd = -1;
int gOutputFd = -1;
termios gSaved{};
termios gRaw{};

std::atomic<bool> gChanged{false};
std::atomic<bool> gKeyboardPushed{false};
std::atomic<bool> gSuspended{false};  // restored by a stop, to be entered again on resume
std::atomic<int> gWakeFd{-1};

static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "the signal handlers need lock-free flags");

// write() until done; gives up on an error other than an interrupt.
void writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return;
    }
  }
}

void wake(char byte) {
  int fd = gWakeFd.load();
  if (fd >= 0) {
    [[maybe_unused]] ssize_t n = ::write(fd, &byte, 1);  // a full pipe already wakes
  }
}

void setAction(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(signal, &action, nullptr);
}

// Restores, then lets the signal do what it would have done without us.
void onEndingSignal(int signal) {
  int savedErrno = errno;
  restoreTerminal();
  setAction(signal, SIG_DFL);
  raise(signal);  // blocked until this handler returns, then delivered
  errno = savedErrno;
}

void enterAgain();

void onStop(int) {
  int savedErrno = errno;
  if (gChanged.load()) {
    restoreTerminal();
    gSuspended.store(true);
  }
  setAction(SIGTSTP, SIG_DFL);
  raise(SIGTSTP);
  errno = savedErrno;
}

void onContinue(int) {
  int savedErrno = errno;
  setAction(SIGTSTP, onStop);
  enterAgain();
  errno = savedErrno;
}

void onResize(int) {
  int savedErrno = errno;
  wake(kWakeResize);
  errno = savedErrno;
}

void enterAgain() {
  if (!gSuspended.exchange(false)) return;
  tcsetattr(gTtyFd, TCSANOW, &gRaw);
  writeAll(gOutputFd, kTerminalEnter);
  if (gKeyboardPushed.load()) writeAll(gOutputFd, kKeyboardFlagsPush);
  gChanged.store(true);
  wake(kWakeResume);
}

[[noreturn]] void onTerminate() {
  restoreTerminal();
  std::abort();
}

// Every catchable signal whose default action ends the process.
constexpr int kEndingSignals[] = {SIGTERM, SIGHUP,  SIGINT,    SIGQUIT,  SIGSEGV, SIGBUS,
                                  SIGFPE,  SIGILL,  SIGABRT,   SIGTRAP,  SIGSYS,  SIGUSR1,
                                  SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,  SIGXCPU, SIGXFSZ,
                                  SIGPIPE, SIGIO,   SIGPWR,    SIGSTKFLT};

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

void restoreTerminal() {
  if (!gChanged.exchange(false)) return;
  if (gKeyboardPushed.load()) writeAll(gOutputFd, kKeyboardFlagsPop);
  writeAll(gOutputFd, kTerminalRestore);
  tcsetattr(gTtyFd, TCSANOW, &gSaved);
  // Keys and late replies still unread would otherwise reach the shell.
  tcflush(gTtyFd, TCIFLUSH);
}

bool terminalChanged() {
  return gChanged.load(std::memory_order_relaxed);
}

void installTerminalHandlers() {
  for (int signal : kEndingSignals)
    setAction(signal, onEndingSignal);
  setAction(SIGWINCH, onResize);
  setAction(SIGTSTP, onStop);
  setAction(SIGCONT, onContinue);
  std::set_terminate(onTerminate);
  static bool atExitInstalled = false;
  if (!atExitInstalled) {
    std::atexit(restoreTerminal);
    atExitInstalled = true;
  }
}

void setSignalWakeFd(int fd) {
  gWakeFd.store(fd);
}

}  // namespace vorpax
