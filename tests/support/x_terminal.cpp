/*
 * Runs real terminals on a virtual X server and drives them from outside. XServer starts Xvfb and
 * learns its display; startTerminal() spawns xterm or kitty with the game inside; waitReady() must
 * then succeed before keys are sent or rows are read. Keys go through xdotool to the focused
 * window, while the screen comes back from xterm's print files or kitty's remote control.
 * Short-lived helpers run by runCommand(), long-lived ones belong to a SpawnedProcess, and
 * processes outside its group are found by their working directory.
 */
#include "support/x_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "pc/palette.h"

extern char** environ;

namespace vorpax::support {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The process's environment with the changes applied, as "NAME=value" strings.
std::vector<std::string> mergedEnvironment(const Environment& changes) {
  // Inherited variables named in the changes are left out here, so that a name never appears twice
  // in the result.
  std::vector<std::string> result;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string item(*entry);
    const std::string name = item.substr(0, item.find('='));
    if (changes.count(name) == 0) result.push_back(item);
  }
  for (const auto& [name, value] : changes) {
    // An empty value means removal: {"TMUX", ""} drops the inherited entry above and adds none
    // here.
    if (!value.empty()) result.push_back(name + "=" + value);
  }
  return result;
}

// The null-ended array that exec wants. It points into the strings' own buffers, so the vector
// passed in must outlive it and stay unchanged.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> result;
  for (std::string& s : strings)
    result.push_back(s.data());
  result.push_back(nullptr);
  return result;
}

// Polls every 20 ms without blocking. ECHILD, meaning there is no such child left to wait for,
// also counts as success; status then keeps the value the caller gave it.
bool reapWithin(pid_t pid, std::chrono::milliseconds timeout, int& status) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (true) {
    const pid_t got = ::waitpid(pid, &status, WNOHANG);
    if (got == pid || (got < 0 && errno == ECHILD)) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(20ms);
  }
}

// A file that cannot be opened gives an empty text, so callers that poll for a file simply find
// too little in it and try again.
std::string slurp(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Empty lines are kept, but a final newline adds none: "a\n\nb\n" gives three lines.
std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

// The first number after "\"KEY\":" in JSON text, or -1.
int jsonNumber(const std::string& json, const std::string& key) {
  const std::size_t at = json.find("\"" + key + "\":");
  if (at == std::string::npos) return -1;
  // The 3 covers the two quotes and the colon around the key. atoi skips blanks before the number
  // and gives 0 when no number follows.
  return std::atoi(json.c_str() + at + key.size() + 3);
}

// The pids of the processes whose current directory is `directory` or below it.
std::vector<pid_t> processesIn(const fs::path& directory) {
  std::error_code error;
  // The links under /proc name resolved paths, so symbolic links in the directory must be resolved
  // too before the two can be compared.
  const std::string root = fs::weakly_canonical(directory, error).string();
  std::vector<pid_t> found;
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = static_cast<pid_t>(std::atol(name.c_str()));
    // The test itself is left out, as the callers send signals to everything in this list.
    if (pid == ::getpid()) continue;
    std::error_code linkError;
    const std::string cwd = fs::read_symlink(entry.path() / "cwd", linkError).string();
    if (linkError) continue;  // gone, or a zombie
    // The slash keeps siblings apart: for the root /tmp/a, the directory /tmp/a/x matches and
    // /tmp/ab does not.
    if (cwd == root || cwd.rfind(root + "/", 0) == 0) found.push_back(pid);
  }
  return found;
}

}  // namespace

// Runs the command in a process group of its own and collects both output streams until they close
// or the time is up. exitCode is set only when the command exits by itself in time; a failed pipe
// or fork, a signal or a timeout leaves its default. A command that cannot be executed exits with
// 127.
CommandResult runCommand(const std::vector<std::string>& argv, const Environment& environment,
                         std::chrono::seconds timeout) {
  // All strings and pointer arrays are built before the fork, because the child of a program with
  // threads must not allocate memory before exec.
  std::vector<std::string> args = argv;
  std::vector<std::string> env = mergedEnvironment(environment);
  std::vector<char*> argp = pointers(args);
  std::vector<char*> envp = pointers(env);
  int out[2];
  int err[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return {};
  if (::pipe2(err, O_CLOEXEC) != 0) {
    ::close(out[0]);
    ::close(out[1]);
    return {};
  }
  const pid_t child = ::fork();
  if (child == 0) {
    ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // An empty standard input lets a command that reads it see the end at once instead of waiting.
    // The descriptors made by dup2 survive exec, while the pipes' originals close there.
    const int null = ::open("/dev/null", O_RDONLY);
    ::dup2(null, 0);
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    ::execvpe(argp[0], argp.data(), envp.data());
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);
  // The parent's write ends are closed by now; were they open, the reads below would never see the
  // end of the streams.
  CommandResult result;
  if (child < 0) {
    ::close(out[0]);
    ::close(err[0]);
    return result;
  }
  ::setpgid(child, child);
  const auto end = std::chrono::steady_clock::now() + timeout;
  bool timedOut = false;
  // Both pipes are watched together. Reading one to its end first could leave the child blocked on
  // the other once that pipe is full.
  pollfd streams[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* texts[2] = {&result.output, &result.errors};
  // A stream ends only when every holder of its write end has closed it, so a background process
  // that inherited it keeps this loop going until the timeout.
  while (streams[0].fd >= 0 || streams[1].fd >= 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timedOut = true;
      break;
    }
    const int ready = ::poll(streams, 2, static_cast<int>(left.count()));
    // Nothing ready or an interrupted call: go round again, where the time left is worked out
    // afresh.
    if (ready <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      // Any event leads to a read, not just POLLIN: a hang-up without data shows up as a read of 0
      // bytes, which closes the stream.
      if (streams[i].fd < 0 || streams[i].revents == 0) continue;
      char chunk[4096];
      const ssize_t got = ::read(streams[i].fd, chunk, sizeof chunk);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        ::close(streams[i].fd);
        streams[i].fd = -1;  // poll skips it from now on
        continue;
      }
      texts[i]->append(chunk, static_cast<std::size_t>(got));
    }
  }
  for (const pollfd& stream : streams) {
    if (stream.fd >= 0) ::close(stream.fd);
  }
  // The negative pid addresses the whole group, so the command's own children go with it.
  if (timedOut) ::kill(-child, SIGKILL);
  int status = 0;
  // A command may close its output and still run on, so it gets the full timeout once more from
  // here: with 10 s, a call can take close to 20 s. After a timeout the group has been killed
  // already, and 5 s are allowed for reaping it.
  if (!reapWithin(child, timedOut ? 5000ms : std::chrono::milliseconds(timeout), status)) {
    ::kill(-child, SIGKILL);
    ::waitpid(child, &status, 0);
    timedOut = true;
  }
  if (!timedOut && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  return result;
}

// The condition is tried before the clock is read, so it runs at least once even with a timeout of
// zero. The timeout does not interrupt a condition that is itself slow; such a call returns late.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout,
               std::chrono::milliseconds interval) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (true) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(interval);
  }
}

// Starts the program as leader of a new process group, with its output and errors appended to the
// log. Only a failed fork throws: when the directory, the log or the program is no good, the child
// ends with 127 and exited() reports it later.
SpawnedProcess::SpawnedProcess(const std::vector<std::string>& argv, const fs::path& directory,
                               const Environment& environment, const fs::path& log, int keepFd) {
  std::vector<std::string> args = argv;
  std::vector<std::string> env = mergedEnvironment(environment);
  std::vector<char*> argp = pointers(args);
  std::vector<char*> envp = pointers(env);
  const std::string dir = directory.string();
  const std::string logPath = log.string();
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("cannot start " + argv.front());
  if (pid_ == 0) {
    // Only async-signal-safe calls between fork and exec. Should the test be
    // killed before its destructors run, the process is ended with it.
    ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    const int null = ::open("/dev/null", O_RDONLY);
    // Opened before the chdir, so a relative log path counts from the test's own directory, not
    // the child's.
    const int out = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (null < 0 || out < 0 || ::chdir(dir.c_str()) != 0) ::_exit(127);
    ::dup2(null, 0);
    ::dup2(out, 1);
    ::dup2(out, 2);
    // Descriptors the test holds, such as pipes and sockets, must not stay open in a long-lived
    // child, or their other ends would never see them close. keepFd is the one meant for the
    // program.
    for (int fd = 3; fd < 1024; ++fd) {
      if (fd != keepFd) ::close(fd);
    }
    ::execvpe(argp[0], argp.data(), envp.data());
    ::_exit(127);
  }
  ::setpgid(pid_, pid_);  // also here, so that the group exists whichever runs first
}

// Never blocks. A successful waitpid frees the pid, so the result is remembered and the pid is not
// asked about again. Death by a signal leaves exitCode_ unset.
bool SpawnedProcess::exited() {
  if (reaped_) return true;
  int status = 0;
  const pid_t got = ::waitpid(pid_, &status, WNOHANG);
  if (got == pid_) {
    reaped_ = true;
    if (WIFEXITED(status)) exitCode_ = WEXITSTATUS(status);
  }
  return reaped_;
}

// Ends the program in steps: SIGTERM to the group, up to 5 s for the leader to go, then SIGKILL.
// The last signal is sent even when the leader left in good order, as its children may have
// ignored the first one.
SpawnedProcess::~SpawnedProcess() {
  // Without this check a pid of 0 would turn the kill below on the test's own process group.
  if (pid_ <= 0) return;
  // The group: what the process started without a session of its own goes with it.
  ::kill(-pid_, SIGTERM);
  if (!exited()) {
    int status = 0;
    if (!reapWithin(pid_, 5000ms, status)) {
      ::kill(-pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
    }
    reaped_ = true;
  }
  ::kill(-pid_, SIGKILL);  // whatever of the group outlived its leader
}

void signalProcessesIn(const fs::path& directory, int signal) {
  for (pid_t pid : processesIn(directory))
    ::kill(pid, signal);
}

// Tries SIGTERM first, then SIGKILL, each with up to 5 s for the processes to vanish. The list is
// read anew for the second round, so processes started in the meantime are caught as well. Finding
// them by directory also reaches those that moved to a session of their own.
void endProcessesIn(const fs::path& directory) {
  for (int signal : {SIGTERM, SIGKILL}) {
    std::vector<pid_t> found = processesIn(directory);
    if (found.empty()) return;
    for (pid_t pid : found)
      ::kill(pid, signal);
    waitUntil([&] { return processesIn(directory).empty(); }, 5000ms, 20ms);
  }
}

// Xvfb picks a free display by itself and writes its number and a newline to the descriptor given
// with -displayfd. Choosing a number here could collide with other servers. If no full line comes
// within 30 s, display_ is not assigned.
XServer::XServer(const fs::path& directory) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return;
  // The write end without close-on-exec, for the server to say its display on.
  const int keep = ::fcntl(ends[1], F_DUPFD, 10);
  ::close(ends[1]);
  process_ = std::make_unique<SpawnedProcess>(
      std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(keep), "-screen", "0",
                               "1280x1024x24", "-nolisten", "tcp", "-noreset"},
      directory, Environment{}, directory / "xvfb.log", keep);
  ::close(keep);
  std::string number;
  const auto end = std::chrono::steady_clock::now() + 30s;
  // The number may arrive in pieces and counts only once its newline is there: "1" and then "2\n"
  // make ":12", not ":1".
  while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < end) {
    pollfd p{ends[0], POLLIN, 0};
    if (::poll(&p, 1, 200) <= 0) continue;
    char chunk[32];
    const ssize_t got = ::read(ends[0], chunk, sizeof chunk);
    // This end shows up only because the parent has closed both of its own copies of the write
    // end.
    if (got <= 0) break;  // the server is gone
    number.append(chunk, static_cast<std::size_t>(got));
  }
  ::close(ends[0]);
  if (number.find('\n') != std::string::npos) display_ = ":" + number.substr(0, number.find('\n'));
}

TerminalWindow::TerminalWindow(const std::string& display, const fs::path& directory)
    : display_(display), directory_(directory) {
  for (const char* sub : {"game", "home", "config", "cache", "data", "runtime"})
    fs::create_directories(directory_ / sub);
  // XDG_RUNTIME_DIR has to be accessible to its owner alone; programs may refuse or complain about
  // a directory open to others.
  fs::permissions(directory_ / "runtime", fs::perms::owner_all);
}

Environment TerminalWindow::environment() const {
  // Everything the terminals keep lands in the test's directory; the locale is
  // UTF-8 and the terminal says what it is itself.
  const std::string dir = directory_.string();
  // The names with empty values are removed by mergedEnvironment(), so the terminal under test
  // does not take itself to be running inside the one the tests were started from.
  return Environment{{"DISPLAY", display_},
                     {"LIBGL_ALWAYS_SOFTWARE", "1"},
                     {"LANG", "C.UTF-8"},
                     {"LC_ALL", "C.UTF-8"},
                     {"HOME", dir + "/home"},
                     {"XDG_CONFIG_HOME", dir + "/config"},
                     {"XDG_CACHE_HOME", dir + "/cache"},
                     {"XDG_DATA_HOME", dir + "/data"},
                     {"XDG_RUNTIME_DIR", dir + "/runtime"},
                     {"KITTY_CONFIG_DIRECTORY", dir + "/config"},
                     {"KITTY_CACHE_DIRECTORY", dir + "/cache"},
                     {"TERM", ""},
                     {"COLORTERM", ""},
                     {"TMUX", ""},
                     {"WINDOWID", ""},
                     {"KITTY_WINDOW_ID", ""},
                     {"KITTY_LISTEN_ON", ""},
                     {"KITTY_PID", ""}};
}

// The terminal itself runs in directory_ and only its command changes directory, by way of env -C.
// That working directory is the mark by which stop() finds the game's processes.
std::vector<std::string> TerminalWindow::inGameDirectory(
    const std::vector<std::string>& argv) const {
  std::vector<std::string> command{"env", "-C", gameDirectory().string()};
  command.insert(command.end(), argv.begin(), argv.end());
  return command;
}

// The game goes first, and by directory: a terminal runs its command in a separate session, which
// the group signals of SpawnedProcess do not reach. Afterwards process_ is null, so nothing that
// asks for its pid or state may be called.
void TerminalWindow::stop() {
  endProcessesIn(gameDirectory());
  process_.reset();
}

// Ready means that the terminal answers and that its window takes the focus. Each failed try
// leaves its reason in why, so after a timeout the last one stands there. focus() can wait 30 s by
// itself, so the whole may last longer than the timeout.
bool TerminalWindow::waitReady(std::chrono::seconds timeout, std::string& why) {
  const bool up = waitUntil(
      [&] {
        if (process_->exited()) {
          why = "the terminal ended at its start; see " + (directory_ / "terminal.log").string();
          // True only ends the waiting early, as a dead terminal will not come up; the check after
          // the wait turns it into a failure.
          return true;
        }
        if (!ready(why)) return false;
        if (focus()) return true;
        why = failure_;
        return false;
      },
      timeout, 200ms);
  return up && !process_->exited();
}

unsigned long TerminalWindow::findWindow() {
  const CommandResult found =
      runCommand({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(process_->pid())},
                 {{"DISPLAY", display_}});
  // xdotool prints one window id a line, and strtoul stops after the first. No output gives 0,
  // which stands for no window throughout this class.
  return std::strtoul(found.output.c_str(), nullptr, 10);
}

bool TerminalWindow::focus() {
  // xterm takes no keys sent to a window (they are marked as sent), so the
  // window gets the focus and the keys come from the X keyboard. A window not
  // shown yet refuses the focus, and one the terminal has replaced is gone:
  // the window is looked up again and the focus tried again.
  return waitUntil(
      [&] {
        // A window once found is kept from call to call, until an attempt to focus it fails.
        if (window_ == 0) window_ = findWindow();
        if (window_ == 0) {
          failure_ = "no window of the terminal's process is shown";
          return false;
        }
        const CommandResult done =
            runCommand({"xdotool", "windowfocus", "--sync", std::to_string(window_)},
                       {{"DISPLAY", display_}}, 10s);
        if (done.exitCode == 0) return true;
        failure_ = "xdotool windowfocus " + std::to_string(window_) + ": " + done.errors;
        window_ = 0;
        return false;
      },
      30000ms, 200ms);
}

// Takes the focus anew before every call, since xdotool types into whichever window has it. On
// failure failure_ says why.
bool TerminalWindow::type(const std::vector<std::string>& xdotoolArguments) {
  if (!focus()) return false;
  std::vector<std::string> argv{"xdotool"};
  argv.insert(argv.end(), xdotoolArguments.begin(), xdotoolArguments.end());
  const CommandResult done = runCommand(argv, {{"DISPLAY", display_}});
  if (done.exitCode != 0) failure_ = "xdotool: " + done.errors;
  return done.exitCode == 0;
}

// Returns the bytes xwd writes, a picture of the window in its own binary format. No focus is
// needed for it.
std::optional<std::string> TerminalWindow::windowDump() {
  if (window_ == 0) window_ = findWindow();
  if (window_ == 0) return std::nullopt;
  CommandResult dumped =
      runCommand({"xwd", "-silent", "-id", std::to_string(window_)}, {{"DISPLAY", display_}});
  if (dumped.exitCode != 0) return std::nullopt;
  return std::move(dumped.output);
}

bool TerminalWindow::keys(const std::vector<std::string>& names) {
  std::vector<std::string> arguments{"key", "--delay", "40"};
  arguments.insert(arguments.end(), names.begin(), names.end());
  return type(arguments);
}

bool TerminalWindow::text(const std::string& text) {
  return type({"type", "--delay", "40", text});
}

namespace {

std::string firstLine(const std::string& text) {
  return text.substr(0, text.find('\n'));
}

// xterm's options for XtermTrueType: the font, the palette and no borders.
std::vector<std::string> trueTypeOptions() {
  std::vector<std::string> options{
      "-fa",  "DejaVu Sans Mono", "-fs", "11", "-b", "0", "-bw", "0", "-bg", "white", "-fg",
      "black"};
  constexpr int kPcOfAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};  // ANSI numbers red 1, the PC blue
  for (int ansi = 0; ansi < 16; ++ansi) {
    // The low three bits choose the colour and bit 8 the bright half. ANSI 9, bright red, becomes
    // 4 + 8 = 12 in the PC's order; ANSI 3 becomes 6.
    const Rgb& rgb = kPcColours[static_cast<std::size_t>(kPcOfAnsi[ansi % 8] + (ansi & 8))];
    // Room for "#", six hexadecimal digits and the final null.
    char colour[8];
    std::snprintf(colour, sizeof colour, "#%02X%02X%02X", rgb.red, rgb.green, rgb.blue);
    options.insert(options.end(), {"-xrm", "XTerm*color" + std::to_string(ansi) + ": " + colour});
  }
  return options;
}

// xterm: the screen is printed to a file by print-immediate(), bound to F12 (a
// key the game would ignore, and which then never reaches it).
class XtermWindow : public TerminalWindow {
 public:
  XtermWindow(const std::string& display, const fs::path& directory,
              const std::vector<std::string>& argv, int columns, int lines, bool trueType)
      : TerminalWindow(display, directory), columns_(columns), lines_(lines) {
    fs::create_directories(directory_ / "prints");
    version_ = firstLine(runCommand({"xterm", "-version"}).output);
    std::vector<std::string> command{
        "xterm",
        "-geometry",
        std::to_string(columns) + "x" + std::to_string(lines),
        "-u8",
        "+sb",
        "-xrm",
        "XTerm*printFileImmediate: " + (directory_ / "prints" / "screen").string(),
        "-xrm",
        "XTerm*printOptsImmediate: 1",  // the current screen alone, no scrolled-off lines
        "-xrm",
        "XTerm*printModeImmediate: 0",  // the text alone
        "-xrm",
        "XTerm*VT100.translations: #override <Key>F12: print-immediate()"};
    if (trueType) {
      const std::vector<std::string> options = trueTypeOptions();
      command.insert(command.end(), options.begin(), options.end());
    }
    // xterm takes everything after -e as the command to run, so its own options must all come
    // before.
    command.push_back("-e");
    const std::vector<std::string> game = inGameDirectory(argv);
    command.insert(command.end(), game.begin(), game.end());
    process_ = std::make_unique<SpawnedProcess>(command, directory_, environment(),
                                                directory_ / "terminal.log");
  }
  ~XtermWindow() override { stop(); }

  int columns() const override { return columns_; }
  int lines() const override { return lines_; }
  std::string version() const override { return version_; }

  std::optional<std::vector<std::string>> rows() override {
    const fs::path prints = directory_ / "prints";
    std::error_code error;
    // Old prints are removed first, so whatever file turns up after the key press belongs to this
    // request.
    for (const auto& entry : fs::directory_iterator(prints, error))
      fs::remove(entry.path(), error);
    if (!keys({"F12"})) return std::nullopt;
    // Each print is a new file named by the time; it is whole once it has every row.
    std::optional<std::vector<std::string>> shown;
    waitUntil(
        [&] {
          std::error_code listError;
          for (const auto& entry : fs::directory_iterator(prints, listError)) {
            std::vector<std::string> lines = splitLines(slurp(entry.path()));
            if (static_cast<int>(lines.size()) >= lines_) {
              // Lines beyond the screen's height are cut, so a caller gets exactly lines_ rows.
              lines.resize(static_cast<std::size_t>(lines_));
              shown = std::move(lines);
              return true;
            }
          }
          return false;
        },
        10000ms, 20ms);
    return shown;
  }

 protected:
  // A successful print proves the whole path at once: the window is shown, takes the focus,
  // receives keys and runs the F12 binding.
  bool ready(std::string& why) override {
    if (rows()) return true;
    why = "xterm printed no screen";
    return false;
  }

 private:
  int columns_;
  int lines_;
  std::string version_;
};

// kitty: remote control on a socket of the test's own reads the screen
// (get-text) and tells the size in cells (ls).
class KittyWindow : public TerminalWindow {
 public:
  KittyWindow(const std::string& display, const fs::path& directory,
              const std::vector<std::string>& argv, int columns, int lines)
      : TerminalWindow(display, directory),
        socket_("unix:" + (directory / "kitty.socket").string()),
        wantColumns_(columns),
        wantLines_(lines) {
    version_ = firstLine(runCommand({"kitty", "--version"}).output);
    // The "c" after the sizes makes kitty read them as cells instead of pixels: 80 columns become
    // initial_window_width=80c. The config NONE keeps any user's settings out, and everything
    // after "--" is the command to run.
    std::vector<std::string> command{"kitty",
                                     "--config",
                                     "NONE",
                                     "--listen-on",
                                     socket_,
                                     "-o",
                                     "allow_remote_control=yes",
                                     "-o",
                                     "remember_window_size=no",
                                     "-o",
                                     "initial_window_width=" + std::to_string(columns) + "c",
                                     "-o",
                                     "initial_window_height=" + std::to_string(lines) + "c",
                                     "-o",
                                     "font_size=10",
                                     "-o",
                                     "enable_audio_bell=no",
                                     "-o",
                                     "confirm_os_window_close=0",
                                     "-o",
                                     "update_check_interval=0",
                                     "-o",
                                     "shell_integration=disabled",
                                     "--"};
    const std::vector<std::string> game = inGameDirectory(argv);
    command.insert(command.end(), game.begin(), game.end());
    process_ = std::make_unique<SpawnedProcess>(command, directory_, environment(),
                                                directory_ / "terminal.log");
  }
  ~KittyWindow() override { stop(); }

  int columns() const override { return columns_; }
  int lines() const override { return lines_; }
  std::string version() const override { return version_; }

  // Needs neither focus nor keys, unlike xterm. The number of rows is what get-text printed; it is
  // not fitted to lines_.
  std::optional<std::vector<std::string>> rows() override {
    const CommandResult got = remote({"get-text"});
    if (got.exitCode != 0) return std::nullopt;
    return splitLines(got.output);
  }

 protected:
  // columns() and lines() are 0 until this has had an answer. A size other than the one asked for
  // counts as not ready yet, so waitReady() keeps asking while the window settles.
  bool ready(std::string& why) override {
    const CommandResult listed = remote({"ls"});
    if (listed.exitCode != 0) {
      why = "kitty does not answer on " + socket_;
      return false;
    }
    columns_ = jsonNumber(listed.output, "columns");
    lines_ = jsonNumber(listed.output, "lines");
    if (columns_ != wantColumns_ || lines_ != wantLines_) {
      why = "kitty has " + std::to_string(columns_) + " x " + std::to_string(lines_) + " cells";
      return false;
    }
    return true;
  }

 protected:
  // kitty's own word for its X window: its process may have had others.
  unsigned long findWindow() override {
    const CommandResult listed = remote({"ls"});
    if (listed.exitCode != 0) return 0;
    const std::size_t at = listed.output.find("\"platform_window_id\":");
    if (at == std::string::npos) return 0;
    // 21 is the length of the quoted key with its colon; strtoul skips the blanks before the
    // number.
    return std::strtoul(listed.output.c_str() + at + 21, nullptr, 10);
  }

 private:
  // Each request is a separate kitty process that talks to the running one over the socket, in the
  // same environment as the terminal's.
  CommandResult remote(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"kitty", "@", "--to", socket_};
    argv.insert(argv.end(), args.begin(), args.end());
    return runCommand(argv, environment());
  }

  std::string socket_;
  int wantColumns_;
  int wantLines_;
  int columns_ = 0;
  int lines_ = 0;
  std::string version_;
};

}  // namespace

// The terminal's process is started by the constructors, but it may not show a window yet;
// waitReady() tells when it can be used.
std::unique_ptr<TerminalWindow> startTerminal(TerminalKind kind, const std::string& display,
                                              const fs::path& directory,
                                              const std::vector<std::string>& argv, int columns,
                                              int lines) {
  if (kind != TerminalKind::Kitty) {
    return std::make_unique<XtermWindow>(display, directory, argv, columns, lines,
                                         kind == TerminalKind::XtermTrueType);
  }
  return std::make_unique<KittyWindow>(display, directory, argv, columns, lines);
}

// Decodes UTF-8 for comparing screens by character. A byte that cannot lead a sequence, or a
// sequence cut off by the end of the text, gives one U+FFFD and moves on by a single byte.
std::u32string codePoints(const std::string& text) {
  std::u32string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    int length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || i + static_cast<std::size_t>(length) > text.size()) {
      out += U'\uFFFD';
      ++i;
      continue;
    }
    // The shift leaves just the lead byte's payload bits. For C3 A9, 0x7F >> 2 is 0x1F, so the
    // lead gives 3, and 3 << 6 | 0x29 makes U+00E9.
    char32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (int k = 1; k < length; ++k)
      code =
          (code << 6) | (static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]) & 0x3F);
    out += code;
    i += static_cast<std::size_t>(length);
  }
  return out;
}

// The inverse of codePoints() for well-formed text. U+2588 takes the three-byte branch: 0xE0 | 2,
// 0x80 | 0x16 and 0x80 | 0x08 give E2 96 88.
std::string utf8(const std::u32string& text) {
  std::string out;
  for (char32_t c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace vorpax::support
