#include "launch/live_run.h"

#include <cstdio>
#include <optional>

#include "console/command_line.h"
#include "console/console.h"
#include "console/keyboard.h"
#include "console/program_control.h"
#include "flow/program_flow.h"
#include "launch/frontend_options.h"
#include "launch/key_recorder.h"
#include "launch/replay_files.h"
#include "launch/replay_pacer.h"
#include "live/paced_output.h"
#include "play/game_state.h"

namespace vorpax {

namespace {

// Tells the player, on standard error once the console is left, that the
// recording stopped being written during the run: at its end, or right before
// a hand-over, after which this program never gets to.
class RecordingReport final : public System {
 public:
  RecordingReport(System& system, const KeyRecorder* recorder, std::string program)
      : system_(system), recorder_(recorder), program_(std::move(program)) {}

  void tell() {
    if (told_ || !recorder_ || recorder_->failure().empty()) return;
    std::fprintf(stderr, "%s: %s\n", program_.c_str(), recorder_->failure().c_str());
    told_ = true;
  }
  StartFailure startProgram(const std::string& path,
                            const std::vector<std::string>& args) override {
    tell();
    return system_.startProgram(path, args);
  }
  void reportError(std::string_view text) override { system_.reportError(text); }

 private:
  System& system_;
  const KeyRecorder* recorder_;
  std::string program_;
  bool told_ = false;
};

}  // namespace

int runLiveProgram(int argc, char** argv, const std::string& program,
                   const OpenLiveFrontend& open) {
  std::string error;
  const std::optional<FrontendOptions> options = frontendOptions(argc, argv, error);
  if (!options) {
    std::fprintf(stderr, "%s: %s (usage: %s [--data-dir [DIR]] [--record FILE | --replay FILE])\n",
                 program.c_str(), error.c_str(), program.c_str());
    return kExitBadRecording;
  }
  int exitCode = 0;
  std::optional<FrontendRun> run = prepareRun(*options, program, exitCode);
  if (!run) return exitCode;

  Keyboard keyboard;
  NoKeys playersKeys;  // a replay takes its keys from the recording
  const std::optional<std::vector<ScriptEvent>>& recording = run->replay;
  OpenFailure failure;
  std::unique_ptr<LiveFrontend> frontend =
      open(recording ? static_cast<KeySink&>(playersKeys) : keyboard, run->keyTaken(), failure);
  if (!frontend) {
    std::fprintf(stderr, "%s\n", failure.message.c_str());
    return failure.exitCode;
  }
  // A replay writes no file and starts no program.
  std::optional<ReplayStandIns> standIns;
  std::optional<ReplayPacer> replayPacer;
  std::optional<StoppingPacer> stoppingPacer;
  const Platform frontendPlatform = frontend->platform();
  RecordingReport report(frontendPlatform.system, run->recorder.get(), program);
  if (recording) {
    standIns.emplace(keyboard, *recording);
    replayPacer.emplace(standIns->headless.pacer, frontend->keyInbox(), frontend->runStop());
    stoppingPacer.emplace(*replayPacer, frontend->runStop());
  } else {
    frontend->livePacer().paceByChanges();
  }
  // The program's thread sleeps only for what can be seen or heard.
  OutputPace& pace = recording ? static_cast<OutputPace&>(*replayPacer) : frontend->livePacer();
  PacedDisplay display(frontendPlatform.display, pace);
  PacedSpeaker speaker(frontendPlatform.speaker, pace, frontend->audible());
  const Platform live{display,
                      speaker,
                      frontendPlatform.pacer,
                      frontendPlatform.files,
                      report,
                      frontendPlatform.frontend};
  Console console{recording ? standIns->platform(live, *stoppingPacer) : live, keyboard};
  console.commandLine = CommandLine{options->rest};
  GameState state;
  exitCode =
      frontend->runProgram([&] { return runToEnd(console, [&] { programFlow(console, state); }); });
  frontend->leaveConsole();
  report.tell();  // the terminal is back, the window closed
  return exitCode;
}

}  // namespace vorpax
