#include "console/program_control.h"

#include <algorithm>
#include <new>
#include <optional>
#include <string_view>
#include <vector>

#include "console/fatal_error.h"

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
  console.platform.frontend.leaveConsole();
}

void reportStartFailure(System& system, std::string_view number, std::string_view reason) {
  std::string message = "\nrun-time error ";
  message += number;
  message += '\n';
  message += reason;
  message += '\n';
  system.reportError(message);
}

// Starts the program in this process's place; returns the exit code only when
// that fails. Nothing of the console is left by then, so a failure is told on
// the system's error output.
int startProgram(System& system, const std::string& path, const CommandLine& commandLine) {
  std::vector<std::string> justThePath;
  try {
    if (commandLine.args.empty()) justThePath.push_back(path);
  } catch (const std::bad_alloc&) {
    return kExitNoMemory;  // too short even to prepare the hand-over: no message
  }
  const std::vector<std::string>& args = commandLine.args.empty() ? justThePath : commandLine.args;
  switch (system.startProgram(path, args)) {
    case StartFailure::None:
      return kExitOrdinary;  // a stand-in took the start
    case StartFailure::NoMemoryToPrepare:
      return kExitNoMemory;  // too short even to prepare the hand-over: no message
    case StartFailure::NoMemory:
      reportStartFailure(system, "R6005", "- not enough memory on exec");
      break;
    case StartFailure::BadEnvironment:
      reportStartFailure(system, "R6007", "- bad environment on exec");
      break;
    case StartFailure::BadFormat:  // not executable, not a format the system loads, ...
      reportStartFailure(system, "R6006", "- bad format on exec");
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

[[noreturn]] void raiseOpenError(FileError code) {
  switch (code) {
    case FileError::NotFound:
      raiseFatal(error::kFileNotFound);
    case FileError::NameTooLong:
      raiseFatal(error::kBadFileName);
    case FileError::TooManyOpen:
      raiseFatal(error::kTooManyFiles);
    case FileError::NoDevice:
      raiseFatal(error::kBadFileMode);  // a socket or a device without a driver
    default:  // permissions, and whatever else keeps the file from being read
      raiseFatal(error::kPathFileAccessError);
  }
}

// Looks at the program's file as the loader would.
void checkProgramFile(Files& files, const Text& path) {
  const ProgramFile program = files.inspectProgram(path);
  if (program.error != FileError::None) raiseOpenError(program.error);
  if (!program.regular) raiseFatal(error::kBadFileMode);  // a directory or a device
  const bool signature =
      program.headerBytes == 2 && program.header[0] == 'M' && program.header[1] == 'Z';
  const bool namedProgram = endsWith(path, ".COM") || endsWith(path, ".EXE") || endsWith(path, ".");
  if (!signature && !namedProgram) raiseFatal(error::kBadFileMode);
}

int runAndEnd(Console& console, const std::function<void()>& body) {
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
    return startProgram(console.platform.system, handOver->path, console.commandLine);
  }
  if (ending.state != ErrorState::None) endPause(console);
  leaveConsole(console, start);
  return ending.exitCode;
}

}  // namespace

int runToEnd(Console& console, const std::function<void()>& body) {
  try {
    return runAndEnd(console, body);
  } catch (const RunStopped& stopped) {  // also from the end's own wait for a key
    console.platform.frontend.leaveConsole();
    return stopped.exitCode;
  }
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

void runProgram(Console& console, const Text& name) {
  Text path = programFileName(name);
  checkProgramFile(console.platform.files, path);
  throw HandOver{path};
}

}  // namespace vorpax
