#pragma once
// Real terminals for the end-to-end tests: an X server of a test's own (Xvfb),
// xterm or kitty on it running a command, keys typed through the X keyboard
// with xdotool, and the terminal's screen read back as text or, with xwd, as
// the window's pixels. Every process started here is ended by the object that
// started it, also when a test fails.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vorpax::support {

// Extra variables for a child's environment; an empty value removes the variable.
using Environment = std::map<std::string, std::string>;

// A program run to its end: its exit code (-1 when killed or out of time) and
// what it printed.
struct CommandResult {
  int exitCode = -1;
  std::string output;
  std::string errors;  // its standard error
};

// Runs argv (searched in PATH) with the environment changes and waits for it,
// for `timeout` at most (then it is killed).
CommandResult runCommand(const std::vector<std::string>& argv, const Environment& environment = {},
                         std::chrono::seconds timeout = std::chrono::seconds(30));

// Polls the condition every `interval` until it holds; false after the timeout.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout,
               std::chrono::milliseconds interval = std::chrono::milliseconds(100));

// A process started in a process group of its own, in `directory`, with standard
// input from /dev/null and its output appended to `log`. The destructor ends the
// group (SIGTERM, then SIGKILL after a few seconds) and reaps the process.
class SpawnedProcess {
 public:
  // `keepFd` stays open in the child (for Xvfb's -displayfd); -1 for none.
  SpawnedProcess(const std::vector<std::string>& argv, const std::filesystem::path& directory,
                 const Environment& environment, const std::filesystem::path& log, int keepFd = -1);
  ~SpawnedProcess();
  SpawnedProcess(const SpawnedProcess&) = delete;
  SpawnedProcess& operator=(const SpawnedProcess&) = delete;

  pid_t pid() const { return pid_; }
  // True once the process has exited (it is reaped then); its exit code in `exitCode`.
  bool exited();
  std::optional<int> exitCode() const { return exitCode_; }

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
  std::optional<int> exitCode_;
};

// Ends (SIGTERM, then SIGKILL) every process whose current directory lies in
// `directory`: the game and what it hands over to, which the terminals start in
// sessions of their own.
void endProcessesIn(const std::filesystem::path& directory);

// Sends the signal to every process whose current directory lies in
// `directory`: SIGSTOP holds the game still, SIGCONT lets it go on.
void signalProcessesIn(const std::filesystem::path& directory, int signal);

// An X server of its own: Xvfb picks a free display number (-displayfd), so
// that tests run side by side. Its log goes to `directory`.
class XServer {
 public:
  explicit XServer(const std::filesystem::path& directory);
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  // ":N", or empty when the server did not come up.
  const std::string& display() const { return display_; }

 private:
  std::unique_ptr<SpawnedProcess> process_;
  std::string display_;
};

// XtermTrueType is xterm drawing with a TrueType font, DejaVu Sans Mono at 11
// points (Xft), whose glyphs may be wider than their cells; it has the PC's
// colours as its 16 (in the ANSI order), black on white as its own, and no
// border: the window's pixels are its cells', 100 x 30 cells of a fixed size.
enum class TerminalKind { Xterm, Kitty, XtermTrueType };

// A terminal window on an X server running one command in gameDirectory()
// (`directory`/game); the terminal's own files stay in `directory`.
class TerminalWindow {
 public:
  virtual ~TerminalWindow() = default;

  // The screen's rows as UTF-8 text, or nothing when it cannot be read now.
  virtual std::optional<std::vector<std::string>> rows() = 0;
  // Columns and rows the terminal gives its program.
  virtual int columns() const = 0;
  virtual int lines() const = 0;
  // The terminal's own name and version, for the test's log.
  virtual std::string version() const = 0;
  // Where the command runs.
  std::filesystem::path gameDirectory() const { return directory_ / "game"; }

  // Comes up: the window exists and the screen can be read. False after the timeout,
  // with the reason in `why`.
  bool waitReady(std::chrono::seconds timeout, std::string& why);
  // Types xdotool key names ("Escape", "space", "shift+F1") through the X keyboard,
  // into the focused window.
  bool keys(const std::vector<std::string>& names);
  // Types text the way xdotool types it (shift for capitals).
  bool text(const std::string& text);
  // True once the terminal's process has ended (its program ended and it closed).
  bool exited() { return process_->exited(); }
  // The window's pixels as xwd dumps them (xwd -silent; see xwd_reader.h), or
  // nothing when the window cannot be found or dumped.
  std::optional<std::string> windowDump();
  // Why the last key or text could not be typed.
  const std::string& failure() const { return failure_; }

 protected:
  TerminalWindow(const std::string& display, const std::filesystem::path& directory);
  // argv run in gameDirectory().
  std::vector<std::string> inGameDirectory(const std::vector<std::string>& argv) const;
  // Ends the game and its hand-over, then the terminal: the derived destructor calls it.
  void stop();
  virtual bool ready(std::string& why) = 0;
  // The terminal's X window, or 0 while none is shown.
  virtual unsigned long findWindow();
  Environment environment() const;  // DISPLAY and the rest every terminal is given

  std::string display_;
  std::filesystem::path directory_;
  std::unique_ptr<SpawnedProcess> process_;

 private:
  bool focus();
  bool type(const std::vector<std::string>& xdotoolArguments);
  unsigned long window_ = 0;  // the X window, once found
  std::string failure_;
};

// Starts the terminal of that kind, `columns` x `lines` cells, running argv in
// `directory`/game (`directory` also takes its sockets, prints and logs).
std::unique_ptr<TerminalWindow> startTerminal(TerminalKind kind, const std::string& display,
                                              const std::filesystem::path& directory,
                                              const std::vector<std::string>& argv, int columns,
                                              int lines);

// The code points of UTF-8 text (a faulty byte counts as one, as U+FFFD).
std::u32string codePoints(const std::string& text);
std::string utf8(const std::u32string& text);

}  // namespace vorpax::support
