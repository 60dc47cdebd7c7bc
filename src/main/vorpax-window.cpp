// The game in a window of its own (SDL2), with sound where there is an audio
// device. It reads no configuration; its only options, at the front of the
// command line, record the run or replay a recording, as the terminal game's:
//
//   vorpax-window [--record FILE | --replay FILE]
//
// Exit codes: the program's own (and after a hand-over, MENU.EXE's); 0 when
// the window is closed or destroyed from outside; 128 + the signal for
// SIGTERM, SIGINT and SIGHUP; 69 when no display can be opened; 1 when the
// console font is missing.

#include "launch/live_run.h"
#include "picture/font_file.h"
#include "window/window_platform.h"

// Under LeakSanitizer (the sanitize preset): libdbus, which SDL's video opens,
// keeps a buffer of its own until a dbus_shutdown that no library calls. Not
// a leak of the game's; elsewhere this function is never called.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\n";
}

int main(int argc, char** argv) {
  using namespace vorpax;
  return runLiveProgram(
      argc, argv, "vorpax-window", [](KeySink& keys, KeyTaken taken, OpenFailure& failure) {
        std::unique_ptr<LiveFrontend> window =
            WindowPlatform::open(keys, kConsoleFontPath, failure, std::move(taken));
        if (!window) failure.message = "vorpax-window: " + failure.message;
        return window;
      });
}
