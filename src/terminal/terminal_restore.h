#pragma once
// The one way back to the terminal as it was found. Every way out of the program
// comes through restoreTerminal: the normal end and leaveConsole, atexit,
// std::terminate, and every signal that ends the process. It is idempotent and
// async-signal-safe: constant bytes through write() and the saved modes through
// tcsetattr(), guarded by one atomic flag. Its writes wait a bounded time for a
// terminal that takes no bytes, so that such a terminal cannot hold the end.
//
// The signals that come from outside the program are taken by one thread only:
// every worker thread blocks them, their handler writes the signal's number to
// the wake descriptor, and the thread reading it (the input reader) acts on them
// with the terminal's writer held, so that no frame is cut by a restore. Only
// the faults a thread brings on itself restore inside their handler.

#include <signal.h>
#include <termios.h>

#include <string_view>

namespace vorpax {

// Arms the restore once the terminal has been changed: `saved` is what it put
// back, `raw` what a resumed process sets again after a stop. Writes go to
// outputFd, modes to ttyFd.
void armTerminalRestore(int ttyFd, int outputFd, const termios& saved, const termios& raw);
// The kitty keyboard flags are pushed: the restore pops them (on the alternate
// screen, whose stack they were pushed on) and a resume pushes them again.
void noteKeyboardFlagsPushed();
// The cursor style the terminal answered at start (DECSCUSR Ps, 0 to 99): every
// restore puts it back instead of the reset form. Kept in a fixed buffer,
// since the restore also runs in signal handlers; set once, after the probe
// (later calls change nothing). Without it the restore sends the reset form.
void setCursorStyleRestore(int style);
// The bytes the restore sends for the cursor style.
std::string_view cursorStyleRestore();
// Puts the terminal back if it is changed; does nothing when it is not.
void restoreTerminal();
// Whether the terminal is in the program's modes (armed and not restored). The
// frame writer checks it, so nothing is drawn over the restored terminal.
bool terminalChanged();

// Installs the handlers, recording first the dispositions and the calling
// thread's signal mask they replace (put back by restoreStartSignals).
// The outside signals: SIGTERM, SIGHUP, SIGINT and SIGQUIT (with ISIG off these
// come only from outside), the other catchable ones that end a process,
// SIGTSTP, SIGCONT and SIGWINCH. The faults (SIGSEGV, SIGBUS, SIGFPE, SIGILL,
// SIGABRT, SIGTRAP, SIGSYS) restore in the handler and re-raise with the
// default action; std::terminate and atexit restore.
void installTerminalHandlers();

// Puts back, for the calling thread, the signal mask and the dispositions that
// installTerminalHandlers found: a program this process hands over to (exec)
// inherits the mask and the ignored signals, so it must find the ones the game
// started with, not the game's.
void restoreStartSignals();

// A function run, async-signal-safely, right before a signal ends the process
// (after the restore): what else must not outlive it. Null for none.
void setEndingHook(void (*hook)());

// Where the outside signals' handlers write the signal's number (a pipe the
// input reader polls), or -1 for nowhere: then the handlers act themselves, as
// when no other thread writes to the terminal.
void setSignalWakeFd(int fd);

// The outside signals, which worker threads block.
sigset_t outsideSignals();
bool isOutsideSignal(int signal);

// Blocks the outside signals for the calling thread while it lives, and puts
// its previous mask back after: a thread started meanwhile inherits the block.
class OutsideSignalsBlocked {
 public:
  OutsideSignalsBlocked();
  ~OutsideSignalsBlocked();
  OutsideSignalsBlocked(const OutsideSignalsBlocked&) = delete;
  OutsideSignalsBlocked& operator=(const OutsideSignalsBlocked&) = delete;

 private:
  sigset_t previous_;
};

// What the thread that takes the outside signals does with one, the terminal's
// writer held (or given up on). Any other outside signal ends the process:
// restoreTerminal, then endBySignal.
// Ends the process as the signal's default action does (the signal unblocked
// for the calling thread and raised with SIG_DFL).
[[noreturn]] void endBySignal(int signal);
// SIGTSTP: suspendTerminal restores the terminal, to be entered again on
// resume; then, the writer let go, stopBySignal stops the process and returns
// once it continues (or at once, where the system drops the stop).
void suspendTerminal();
void stopBySignal();
// SIGCONT: enters the program's modes again if a stop had left them; true then.
bool enterAgain();

}  // namespace vorpax
