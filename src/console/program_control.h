#pragma once
// Program control: the reset of every variable at the start of a game, the
// hand-over to another program, and every end of the run (ordinary, break,
// fatal error) with its report, pause, restorations and exit code.

#include <functional>

#include "console/console.h"
#include "console/text.h"

namespace vorpax {

inline constexpr int kExitOrdinary = 0;
inline constexpr int kExitFatal = 255;
inline constexpr int kExitNoMemory = 8;

// Thrown to the top of the run by endProgram and by the break end of line input.
struct RunEnd {
  int exitCode = kExitOrdinary;
  bool pause = false;  // "Hit any key to return to system" first
};

// Runs the program's body and performs the end of the run however the body ends
// (returning, RunEnd, FatalError): returns the exit code.
int runToEnd(Console& console, const std::function<void()>& body);

// Stops the sound, closes every file, clears every program variable (through the
// given function: the console does not know them), turns every key trap off.
void resetAll(Console& console, int stackReserve, const std::function<void()>& clearVariables);

// The ordinary end: exit code 0, no pause.
[[noreturn]] void endProgram(Console& console);
// The break end of line input: the pause, then exit code 0.
[[noreturn]] void breakEnd(Console& console);

// Hands over to the named program ("MENU" becomes MENU.EXE in the current
// directory); does not return.
[[noreturn]] void runProgram(Console& console, const Text& name);

}  // namespace vorpax
