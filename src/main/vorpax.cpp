// The live game: played in this terminal, with sound where there is an audio
// device. It reads no configuration; its only options, at the front of the
// command line, record the run or replay a recording:
//
//   vorpax [--record FILE | --replay FILE]

#include <cstdio>
#include <memory>
#include <string>

#include "console/command_line.h"
#include "console/console.h"
#include "console/program_control.h"
#include "flow/program_flow.h"
#include "main/frontend_options.h"
#include "main/live_platform.h"
#include "main/replay_files.h"
#include "main/replay_pacer.h"
#include "play/game_state.h"

namespace vorpax {
namespace {

constexpr int kExitCannotStart = 1;

int play(const FrontendOptions& options, FrontendRun& run) {
  std::string error;
  Keyboard keyboard;
  std::unique_ptr<LivePlatform> live = LivePlatform::open(keyboard, run.keyTaken(), error);
  if (!live) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return kExitCannotStart;
  }
  Console console{live->platform(), keyboard};
  console.commandLine = CommandLine{options.rest};
  GameState state;
  const int exitCode = runToEnd(console, [&] { programFlow(console, state); });
  live->leaveConsole();
  return exitCode;
}

// A replay writes no file and starts no program: it plays on files in memory
// and a system that only notes the start of MENU.EXE.
int replay(const FrontendOptions& options, const std::vector<ScriptEvent>& recording) {
  std::string error;
  NoKeys playersKeys;
  Keyboard keyboard;
  std::unique_ptr<LivePlatform> live = LivePlatform::open(playersKeys, {}, error);
  if (!live) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return kExitCannotStart;
  }
  ReplayStandIns standIns{keyboard, recording};
  ReplayPacer pacer{standIns.headless.pacer, live->keyInbox()};
  Console console{standIns.platform(live->platform(), pacer), keyboard};
  console.commandLine = CommandLine{options.rest};
  GameState state;
  const int exitCode = runToEnd(console, [&] { programFlow(console, state); });
  live->leaveConsole();
  return exitCode;
}

}  // namespace
}  // namespace vorpax

int main(int argc, char** argv) {
  using namespace vorpax;
  std::string error;
  const std::optional<FrontendOptions> options = frontendOptions(argc, argv, error);
  if (!options) {
    std::fprintf(stderr, "vorpax: %s (usage: vorpax [--record FILE | --replay FILE])\n",
                 error.c_str());
    return kExitBadRecording;
  }
  int exitCode = 0;
  std::optional<FrontendRun> run = prepareRun(*options, "vorpax", exitCode);
  if (!run) return exitCode;
  return run->replay ? replay(*options, *run->replay) : play(*options, *run);
}
