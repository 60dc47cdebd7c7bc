#pragma once
// The terminal the live game is played in: its descriptor, its modes and its
// size, and the one writer every byte to it goes through.

#include <termios.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace vorpax {

// Raw mode for the game: every key byte as it comes (no line editing, no echo),
// Ctrl-C, Ctrl-Z and Ctrl-\ as plain bytes (the program handles breaks itself),
// no flow control, no CR translation, and output written exactly as given.
termios rawModeOf(const termios& saved);

// How long a restore waits for the writer to finish its frame: a writer stuck
// on a terminal that stopped reading must not keep the run alive.
inline constexpr std::chrono::milliseconds kWriterWait{100};

struct TerminalSize {
  int rows = 25;
  int columns = 80;
};

class TerminalSession {
 public:
  // Takes over the terminal that standard input and output are: raw mode, the
  // alternate screen, the cursor hidden, and the restore armed for every way
  // out. Fails (empty, with the reason in `error`) when they are not a terminal.
  static std::unique_ptr<TerminalSession> open(std::string& error);

  // Puts the terminal back (the process-wide idempotent restore).
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  int inputFd() const { return ttyFd_; }
  TerminalSize size() const;

  // Writes the bytes whole, as one write where the terminal takes them, never
  // interleaved with another caller's; nothing once the terminal is restored.
  void write(std::string_view bytes);

  // Pushes the kitty keyboard flags (popped again by the restore).
  void pushKeyboardFlags();

  // Puts the terminal back as it was found; later calls do nothing.
  void leave();

  // Acts on an outside signal its handler passed on, on the one thread that
  // takes them, between two writes (waiting kWriterWait at most for the
  // writer): SIGTSTP restores and stops the process, returning once it
  // continues; SIGCONT enters the program's modes again after such a stop and
  // returns true then (everything must be drawn again); SIGWINCH does nothing;
  // any other restores and ends the process with the signal's default action.
  bool takeSignal(int signal);

 private:
  TerminalSession(int ttyFd, bool ownsFd, int outputFd);

  int ttyFd_;
  bool ownsFd_;
  int outputFd_;
  std::timed_mutex writeMutex_;
};

}  // namespace vorpax
