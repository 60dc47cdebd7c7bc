// The live game: played in this terminal, with sound where there is an audio
// device. It reads no configuration; its only options, at the front of the
// command line, record the run or replay a recording:
//
//   vorpax [--record FILE | --replay FILE]

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "console/command_line.h"
#include "console/console.h"
#include "console/program_control.h"
#include "flow/program_flow.h"
#include "headless/headless_platform.h"
#include "headless/key_script.h"
#include "main/frontend_options.h"
#include "main/key_recorder.h"
#include "main/live_platform.h"
#include "main/replay_files.h"
#include "main/replay_pacer.h"
#include "play/game_state.h"
#include "posix/posix_files.h"

namespace vorpax {
namespace {

constexpr int kExitCannotStart = 1;
constexpr int kExitBadRecording = 2;

int play(const FrontendOptions& options) {
  std::string error;
  std::unique_ptr<KeyRecorder> recorder;
  if (options.record) {
    recorder = KeyRecorder::create(*options.record, "vorpax", error);
    if (!recorder) {
      std::fprintf(stderr, "vorpax: %s\n", error.c_str());
      return kExitCannotStart;
    }
  }
  KeyTaken noteKey;
  if (recorder)
    noteKey = [&recorder](ProgramTicks at, const KeyEvent& key) { recorder->note(at, key); };
  Keyboard keyboard;
  std::unique_ptr<LivePlatform> live = LivePlatform::open(keyboard, noteKey, error);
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
int replay(const FrontendOptions& options) {
  std::string error;
  const std::optional<std::vector<ScriptEvent>> recording = readRecording(*options.replay, error);
  if (!recording) {
    std::fprintf(stderr, "vorpax: %s\n", error.c_str());
    return kExitBadRecording;
  }
  NoKeys playersKeys;
  Keyboard keyboard;
  std::unique_ptr<LivePlatform> live = LivePlatform::open(playersKeys, {}, error);
  if (!live) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return kExitCannotStart;
  }
  HeadlessPlatform standIns{keyboard};
  for (const ScriptEvent& event : *recording)
    standIns.pacer.push(event);
  ReplayPacer pacer{standIns.pacer, live->keyInbox()};
  ReplayFiles files{standIns.memoryFiles};
  Platform platform = live->platform();
  Console console{
      Platform{platform.display, platform.speaker, pacer, files, standIns.standInSystem, *live},
      keyboard};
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
  return options->replay ? replay(*options) : play(*options);
}
