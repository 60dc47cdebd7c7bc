// The exports of a typical game: the ranking game of the end-to-end tests
// (some 196 s of program time, over 6000 frames, 30 explosions), run on the
// headless platform as the driver runs it, plain and recording its cast; then
// the cast's file, and the WAV from the sound the run recorded.

#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "console/console.h"
#include "console/program_control.h"
#include "export/asciicast.h"
#include "export/export_recorder.h"
#include "export/wav.h"
#include "flow/program_flow.h"
#include "headless/headless_platform.h"
#include "headless/key_script.h"
#include "play/game_state.h"

namespace vorpax {
namespace {

const std::vector<ScriptEvent>& rankingGame() {
  static const std::vector<ScriptEvent> script = [] {
    std::ifstream in(std::string(VORPAX_SOURCE_DIR) + "/tests/e2e/scripts/ranking_game.txt");
    std::ostringstream text;
    text << in.rdbuf();
    return parseKeyScript(text.str());
  }();
  return script;
}

// The driver's wiring: the program on the headless platform, recording for
// the exports when asked.
struct Run {
  explicit Run(bool exporting) : exporting(exporting) {
    for (const ScriptEvent& event : rankingGame())
      headless.pacer.push(event);
  }
  Platform platform() {
    if (!exporting) return headless.platform();
    return Platform{castDisplay,     headless.speaker, framePacer,
                    *headless.files, *headless.system, headless};
  }
  bool play() {
    return runToEnd(console, [&] { programFlow(console, state); }) == kExitKeysExhausted;
  }

  bool exporting;
  Keyboard keyboard;
  HeadlessPlatform headless{keyboard};
  ExportRecording recording;
  CastDisplay castDisplay{recording, [this] { return console.now; }};
  FramePacer framePacer{headless.pacer, recording};
  Console console{platform(), keyboard};
  GameState state;
};

void BM_RankingGamePlain(benchmark::State& state) {
  for (auto _ : state) {
    auto run = std::make_unique<Run>(false);
    if (!run->play()) state.SkipWithError("the game did not end at the play-again question");
  }
}
BENCHMARK(BM_RankingGamePlain)->Unit(benchmark::kMillisecond);

// The run with its frames recorded, and the cast's file made at the end.
void BM_RankingGameCast(benchmark::State& state) {
  std::size_t bytes = 0;
  std::uint64_t frames = 0;
  for (auto _ : state) {
    auto run = std::make_unique<Run>(true);
    if (!run->play()) state.SkipWithError("the game did not end at the play-again question");
    const std::string cast =
        finishCast(run->recording.cast, run->recording.timeline, run->console.now);
    bytes = cast.size();
    frames = run->recording.cast.frames;
    benchmark::DoNotOptimize(cast.data());
  }
  state.counters["cast_bytes"] = static_cast<double>(bytes);
  state.counters["frames"] = static_cast<double>(frames);
}
BENCHMARK(BM_RankingGameCast)->Unit(benchmark::kMillisecond);

// The WAV alone, from the sound a recorded run left: the samples and the file.
void BM_RankingGameWav(benchmark::State& state) {
  Run run(true);
  if (!run.play()) state.SkipWithError("the game did not end at the play-again question");
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string wav =
        wavFile(soundSamples(run.headless.speaker.events, run.recording.timeline, run.console.now));
    bytes = wav.size();
    benchmark::DoNotOptimize(wav.data());
  }
  state.counters["wav_bytes"] = static_cast<double>(bytes);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_RankingGameWav)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorpax
