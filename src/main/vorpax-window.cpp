// The game in a window of its own (SDL2), with sound where there is an audio
// device. It reads no configuration; its only options, at the front of the
// command line, record the run or replay a recording, as the terminal game's:
//
//   vorpax-window [--record FILE | --replay FILE]
//
// Exit codes: the
// program's own (and after a hand-over, MENU.EXE's); 0 when the window is
// closed; 128 + the signal for SIGTERM, SIGINT and SIGHUP; 69 when no display
// can be opened; 1 when the console font is missing.

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "console/command_line.h"
#include "console/console.h"
#include "console/program_control.h"
#include "flow/program_flow.h"
#include "main/frontend_options.h"
#include "main/replay_files.h"
#include "main/replay_pacer.h"
#include "main/window_platform.h"
#include "picture/font_file.h"
#include "play/game_state.h"

// Under LeakSanitizer (the sanitize preset): libdbus, which SDL's video opens,
// keeps a buffer of its own until a dbus_shutdown that no library calls. Not
// a leak of the game's; elsewhere this function is never called.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\n";
}

namespace vorpax {
namespace {

int runWindow(const FrontendOptions& options, FrontendRun& run) {
  const std::optional<std::vector<ScriptEvent>>& recording = run.replay;
  RunStop stop;
  // Before any other thread: they all inherit the block of the ending signals.
  EndingSignals signals([&stop](int signal) { stop.request(exitCodeOfSignal(signal)); });
  Keyboard keyboard;
  NoKeys playersKeys;  // a replay takes its keys from the recording
  WindowOpenFailure failure;
  std::unique_ptr<WindowPlatform> window =
      WindowPlatform::open(recording ? static_cast<KeySink&>(playersKeys) : keyboard, stop, signals,
                           kConsoleFontPath, failure, run.keyTaken());
  if (!window) {
    std::fprintf(stderr, "vorpax-window: %s\n", failure.message.c_str());
    return failure.exitCode;
  }
  // A replay writes no file and starts no program.
  std::optional<ReplayStandIns> standIns;
  std::optional<ReplayPacer> replayPacer;
  std::optional<StoppingPacer> stoppingPacer;
  const Platform live = window->platform();
  if (recording) {
    standIns.emplace(keyboard, *recording);
    replayPacer.emplace(standIns->headless.pacer, window->keyInbox(),
                        [&stop] { stop.throwIfRequested(); });
    stoppingPacer.emplace(*replayPacer, stop);
  }
  Console console{recording ? standIns->platform(live, *stoppingPacer) : live, keyboard};
  console.commandLine = CommandLine{options.rest};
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

}  // namespace
}  // namespace vorpax

int main(int argc, char** argv) {
  using namespace vorpax;
  std::string error;
  const std::optional<FrontendOptions> options = frontendOptions(argc, argv, error);
  if (!options) {
    std::fprintf(stderr,
                 "vorpax-window: %s (usage: vorpax-window [--record FILE | --replay FILE])\n",
                 error.c_str());
    return kExitBadRecording;
  }
  int exitCode = 0;
  std::optional<FrontendRun> run = prepareRun(*options, "vorpax-window", exitCode);
  if (!run) return exitCode;
  return runWindow(*options, *run);
}
