// The game in a window of its own (SDL2), with sound where there is an audio
// device. It takes no options and reads no configuration. Exit codes: the
// program's own (and after a hand-over, MENU.EXE's); 0 when the window is
// closed; 128 + the signal for SIGTERM, SIGINT and SIGHUP; 69 when no display
// can be opened; 1 when the console font is missing.

#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "console/command_line.h"
#include "console/console.h"
#include "console/program_control.h"
#include "flow/program_flow.h"
#include "main/window_platform.h"
#include "picture/font_file.h"
#include "play/game_state.h"

// Under LeakSanitizer (the sanitize preset): libdbus, which SDL's video opens,
// keeps a buffer of its own until a dbus_shutdown that no library calls. Not
// a leak of the game's; elsewhere this function is never called.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\n";
}

int main(int argc, char** argv) {
  using namespace vorpax;
  RunStop stop;
  // Before any other thread: they all inherit the block of the ending signals.
  EndingSignals signals([&stop](int signal) { stop.request(exitCodeOfSignal(signal)); });
  Keyboard keyboard;
  WindowOpenFailure failure;
  std::unique_ptr<WindowPlatform> window =
      WindowPlatform::open(keyboard, stop, signals, kConsoleFontPath, failure);
  if (!window) {
    std::fprintf(stderr, "vorpax-window: %s\n", failure.message.c_str());
    return failure.exitCode;
  }
  Console console{window->platform(), keyboard};
  console.commandLine = commandLineFrom(argc, argv);
  GameState state;
  int exitCode = 0;
  // The program runs on a thread of its own; this one keeps the window's loop.
  std::thread program([&] {
    exitCode = runToEnd(console, [&] { programFlow(console, state); });
    window->leaveConsole();  // the loop ends with the window
  });
  window->run();
  program.join();
  window->leaveConsole();
  return exitCode;
}
