#pragma once
// The one way back to the terminal as it was found. Every way out of the program
// comes through restoreTerminal: the normal end and leaveConsole, atexit,
// std::terminate, and every signal that ends the process. It is idempotent and
// async-signal-safe: constant bytes through write() and the saved modes through
// tcsetattr(), guarded by one atomic flag.

#include <termios.h>

namespace vorpax {

// Arms the restore once the terminal has been changed: `saved` is what it put
// back, `raw` what a resumed process sets again after a stop. Writes go to
// outputFd, modes to ttyFd.
void armTerminalRestore(int ttyFd, int outputFd, const termios& saved, const termios& raw);
// The kitty keyboard flags are pushed: the restore pops them (on the alternate
// screen, whose stack they were pushed on) and a resume pushes them again.
void noteKeyboardFlagsPushed();
// Puts the terminal back if it is changed; does nothing when it is not.
void restoreTerminal();
// Whether the terminal is in the program's modes (armed and not restored). The
// frame writer checks it, so nothing is drawn over the restored terminal.
bool terminalChanged();

// Installs the handlers: SIGTERM, SIGHUP, SIGINT and SIGQUIT (with ISIG off these
// come only from outside) and the fault signals restore and re-raise with the
// default action; std::terminate and atexit restore. SIGWINCH writes
// kWakeResize to the wake descriptor; SIGTSTP restores and stops, and SIGCONT
// enters the program's modes again and writes kWakeResume.
void installTerminalHandlers();

inline constexpr char kWakeResize = 'w';
inline constexpr char kWakeResume = 'c';
// Where the signal handlers write their wake bytes (a pipe the input reader
// polls), or -1 for nowhere.
void setSignalWakeFd(int fd);

}  // namespace vorpax
