#pragma once
// Program control: the reset of every variable at the start of a game, the
// hand-over to another program, and every end of the run (ordinary, break,
// fatal error) with its report, pause, restorations and exit code.
//
// main() runs the whole program inside runToEnd and returns what it returns:
//
//   console.commandLine = commandLineFrom(argc, argv);  // handed on to MENU
//   return runToEnd(console, [&] { runGame(console); });
//
// endProgram, breakEnd and runProgram end the run by throwing to runToEnd, so
// they must be called inside its body. An exception that is none of the run's
// ends (a headless script running out of keys, for one) passes through runToEnd
// untouched: no end of run is performed and the caller decides what follows.
// A frontend's RunStopped ends the run at once with its exit code.

#include <functional>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/text.h"

namespace vorpax {

inline constexpr int kExitOrdinary = 0;
inline constexpr int kExitFatal = 255;
inline constexpr int kExitNoMemory = 8;

// The eight characters of the module name in fatal-error reports.
inline constexpr std::string_view kModuleName = "VORPAX2 ";
inline constexpr std::string_view kHitAnyKey = "Hit any key to return to system";
// The short pause of program time before the end-of-run wait for a key.
inline constexpr ProgramTicks kEndPauseTicks = ticksFromMilliseconds(100);

// Thrown to the top of the run by endProgram and by the break end of line input.
struct RunEnd {
  int exitCode = kExitOrdinary;
  bool pause = false;  // "Hit any key to return to system" first
};

// Thrown by runProgram once the program to start has passed its checks. Only
// runToEnd knows what to put back before the hand-over, so it performs it.
struct HandOver {
  std::string path;  // relative to the current directory
};

// Runs the program's body and performs the end of the run however the body ends
// (returning, endProgram, breakEnd, a fatal error, runProgram): returns the exit
// code. After a successful hand-over it does not return at all.
int runToEnd(Console& console, const std::function<void()>& body);

// Stops the sound, closes every file, clears every program variable (through the
// given function: the console does not know them), turns every key trap off.
// The stack reserve is not represented: handlers and subroutines are left by
// unwinding, so nothing of earlier calls can remain to be reclaimed.
void resetAll(Console& console, int stackReserve, const std::function<void()>& clearVariables);

// The ordinary end: files closed, exit code 0, no pause.
[[noreturn]] void endProgram(Console& console);
// The break end of line input: the pause, then exit code 0.
[[noreturn]] void breakEnd(Console& console);

// The file a program name stands for: upper-cased, ".EXE" appended when it has
// no extension ("menu" becomes MENU.EXE), in the current directory. A name that
// is not a plain file name (empty, "." or "..", a directory or drive part, a
// wildcard, a control code) raises "Bad file name".
Text programFileName(const Text& name);

// Hands over to the named program: checks that its file can be started (fatal
// errors "File not found", "Path/File access error", "Too many files", "Bad file
// mode", "Bad file name"), then ends the run and starts it in this program's
// place with this program's command line and environment. Does not return.
[[noreturn]] void runProgram(Console& console, const Text& name);

}  // namespace vorpax
