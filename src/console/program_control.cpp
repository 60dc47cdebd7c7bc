#include "console/program_control.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iostream>
#include <new>
#include <optional>
#include <string_view>
#include <vector>

#include "console/fatal_error.h"

extern char** environ;

namespace vorpax {

namespace {

// The display as the program found it, put back at the end.
struct StartMode {
  int width = 80;
  bool colourTextMode = true;
};

enum class ErrorState { None, Break, Fatal };

struct Ending {
  ErrorState state = ErrorState::None;
  int exitCode = kExitOrdinary;
};

// The console output of reports and the pause: character by character at the cursor.
void putText(TextScreen& screen, std::string_view text) {
  for (char c : text)
    putCode(screen, static_cast<std::uint8_t>(c));
}

void reportFatal(TextScreen& screen, const FatalError& error) {
  lineEnd(screen);
  putText(screen, error.text);
  putText(screen, " in ");
  putText(screen, "module ");
  putText(screen, kModuleName);
  putText(screen, " at address ");
  putText(screen, formatLocation(error));
  lineEnd(screen);
}

// The first fatal error of the run is the one reported; a later one met while
// ending (a file that cannot be written out) only keeps the error state.
void failRun(Console& console, Ending& ending, const FatalError& error) {
  if (ending.state != ErrorState::Fatal) reportFatal(console.screen, error);
  ending.state = ErrorState::Fatal;
  ending.exitCode = kExitFatal;
}

void endPause(Console& console) {
  lineEnd(console.screen);
  putText(console.screen, kHitAnyKey);
  advanceTimeTo(console, console.now + kEndPauseTicks);
  // Keys typed before the message do not count: the player answers it.
  clearKeyQueue(console.keyboard);
  nextKey(console, IdleKind::WaitKey);  // not shown
  clearKeyQueue(console.keyboard);
  lineEnd(console.screen);
}

// A mode switch back to the start mode clears every cell and resets colours and
// cursor, as any mode switch does.
void restoreDisplay(TextScreen& screen, const StartMode& start) {
  if (screen.width != start.width || screen.colourTextMode != start.colourTextMode) {
    screen.width = start.width;
    screen.colourTextMode = start.colourTextMode;
    std::fill(screen.cells.begin(), screen.cells.end(), Cell{});
    screen.foreground = 7;
    screen.background = 0;
    screen.border = 0;
    screen.attribute = 0x07;
    screen.cursorRow = 1;
    screen.cursorColumn = 1;
  }
  hideKeyLine(screen);
  screen.cursorVisible = true;
  screen.editCursor = EditCursor::None;  // a break may have left line input's cursor set
}

// The restorations every end shares, the hand-over included.
void leaveConsole(Console& console, const StartMode& start) {
  restoreDisplay(console.screen, start);
  present(console);
  if (console.platform.system) console.platform.system->leaveConsole();
}

void writeExecFailure(std::string_view number, std::string_view reason) {
  std::string message = "\nrun-time error ";
  message += number;
  message += '\n';
  message += reason;
  message += '\n';
  std::fputs(message.c_str(), stderr);
  std::fflush(stderr);
}

// Starts the program in this process's place; returns the exit code only when
// that fails. Nothing of the console is left by then, so a failure is told on
// standard error.
int execProgram(const std::string& path, const CommandLine& commandLine) {
  std::vector<char*> argv;
  try {
    if (commandLine.args.empty()) {
      argv.push_back(const_cast<char*>(path.c_str()));
    } else {
      for (const std::string& arg : commandLine.args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
  } catch (const std::bad_alloc&) {
    return kExitNoMemory;  // too short even to prepare the hand-over: no message
  }
  std::cout.flush();
  std::fflush(nullptr);  // anything buffered would be lost with this process
  ::execve(path.c_str(), argv.data(), environ);
  switch (errno) {
    case ENOMEM:
    case E2BIG:
      writeExecFailure("R6005", "- not enough memory on exec");
      break;
    case EFAULT:
      writeExecFailure("R6007", "- bad environment on exec");
      break;
    default:  // not executable, not a format the system loads, busy, links looping
      writeExecFailure("R6006", "- bad format on exec");
      break;
  }
  return kExitFatal;
}

// A plain name in the current directory: no directory or drive part, no
// wildcards, no control codes, not "." or "..".
bool isPlainFileName(const Text& name) {
  if (name.empty() || name == "." || name == "..") return false;
  return std::none_of(name.begin(), name.end(), [](char c) {
    unsigned code = static_cast<unsigned char>(c);
    return code < 32 || code == 127 || c == '*' || c == '?' || c == '/' || c == '\\' || c == ':';
  });
}

bool endsWith(const Text& text, std::string_view end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

[[noreturn]] void raiseOpenError(int code) {
  switch (code) {
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
      raiseFatal(error::kFileNotFound);
    case ENAMETOOLONG:
      raiseFatal(error::kBadFileName);
    case EMFILE:
    case ENFILE:
      raiseFatal(error::kTooManyFiles);
    case ENXIO:
    case ENODEV:
      raiseFatal(error::kBadFileMode);  // a socket or a device without a driver
    default:  // permissions, and whatever else keeps the file from being read
      raiseFatal(error::kPathFileAccessError);
  }
}

// Owns the descriptor of the program file while it is checked.
class CheckedFile {
 public:
  explicit CheckedFile(int fd) : fd_(fd) {}
  ~CheckedFile() { ::close(fd_); }
  CheckedFile(const CheckedFile&) = delete;
  CheckedFile& operator=(const CheckedFile&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Opens the program's file for reading and looks at it as the loader would.
void checkProgramFile(const Text& path) {
  // Non-blocking, so that a pipe in the file's place is refused instead of waited on.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) raiseOpenError(errno);
  CheckedFile file(fd);
  struct stat status {};
  if (::fstat(file.fd(), &status) != 0) raiseFatal(error::kPathFileAccessError);
  if (!S_ISREG(status.st_mode)) raiseFatal(error::kBadFileMode);  // a directory or a device
  char header[2] = {};
  ssize_t got = ::read(file.fd(), header, sizeof header);
  if (got < 0) raiseFatal(error::kPathFileAccessError);
  const bool signature = got == 2 && header[0] == 'M' && header[1] == 'Z';
  const bool namedProgram = endsWith(path, ".COM") || endsWith(path, ".EXE") || endsWith(path, ".");
  if (!signature && !namedProgram) raiseFatal(error::kBadFileMode);
}

}  // namespace

int runToEnd(Console& console, const std::function<void()>& body) {
  const StartMode start{console.screen.width, console.screen.colourTextMode};
  Ending ending;
  std::optional<HandOver> handOver;
  try {
    body();
  } catch (const RunEnd& end) {
    ending.exitCode = end.exitCode;
    if (end.pause) ending.state = ErrorState::Break;
  } catch (const FatalError& error) {
    failRun(console, ending, error);
  } catch (HandOver& request) {
    handOver = std::move(request);
  }

  // Each step of the end runs once: a fatal error inside one is reported and the
  // end goes on with the next step, so a failing step is never retried.
  try {
    closeAll(console.files);
  } catch (const FatalError& error) {
    failRun(console, ending, error);  // the hand-over, if any, is off: the report is shown
  }
  stopSound(console);
  if (ending.state == ErrorState::Fatal) handOver.reset();
  if (handOver) {
    leaveConsole(console, start);
    return execProgram(handOver->path, console.commandLine);
  }
  if (ending.state != ErrorState::None) endPause(console);
  leaveConsole(console, start);
  return ending.exitCode;
}

void resetAll(Console& console, int stackReserve, const std::function<void()>& clearVariables) {
  stopSound(console);
  closeAll(console.files);
  // The texts release their memory as they are cleared below. The room for
  // subroutine calls (stackReserve + 384 bytes) needs no bookkeeping: handlers
  // and subroutines are left by unwinding, so nothing of earlier calls remains.
  static_cast<void>(stackReserve);
  clearVariables();
  resetTraps(console.keyboard);
}

void endProgram(Console& console) {
  closeAll(console.files);
  throw RunEnd{kExitOrdinary, false};
}

void breakEnd(Console&) {
  throw RunEnd{kExitOrdinary, true};
}

Text programFileName(const Text& name) {
  if (!isPlainFileName(name)) raiseFatal(error::kBadFileName);
  Text path = name;
  for (char& c : path) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  if (path.find('.') == Text::npos) path += ".EXE";
  return path;
}

void runProgram(Console&, const Text& name) {
  Text path = programFileName(name);
  checkProgramFile(path);
  throw HandOver{path};
}

}  // namespace vorpax
