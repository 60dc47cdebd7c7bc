// The live game: played in this terminal, with sound where there is an audio
// device. It takes no options and reads no configuration.

#include <cstdio>
#include <memory>
#include <string>

#include "console/command_line.h"
#include "console/console.h"
#include "console/program_control.h"
#include "flow/program_flow.h"
#include "main/live_platform.h"
#include "play/game_state.h"

int main(int argc, char** argv) {
  using namespace vorpax;
  Keyboard keyboard;
  std::string error;
  std::unique_ptr<LivePlatform> live = LivePlatform::open(
      keyboard,
      [&keyboard](std::chrono::nanoseconds timeout) { return waitForKeyFor(keyboard, timeout); },
      error);
  if (!live) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  Console console{live->platform(), keyboard};
  console.commandLine = commandLineFrom(argc, argv);
  GameState state;
  const int exitCode = runToEnd(console, [&] { programFlow(console, state); });
  live->leaveConsole();
  return exitCode;
}
