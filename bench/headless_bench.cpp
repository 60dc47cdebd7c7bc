// Whole runs of the program on the headless platform, as the headless driver
// runs them: the opening screens, then 100 games without a key in play, each
// answered with "Y", until the script runs out at the 101st play-again question.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "console/console.h"
#include "console/program_control.h"
#include "flow/program_flow.h"
#include "headless/headless.h"
#include "headless/headless_platform.h"
#include "headless/key_script.h"
#include "play/game_state.h"

namespace vorpax {
namespace {

constexpr int kGames = 100;

std::string scriptOfGames(int games) {
  std::string script = "key Enter\nkey Space\ntype n\nkey Enter\n";
  for (int game = 1; game <= games; ++game) {
    if (game > 1) script += "type Y\nkey Enter\n";
    script += "type ACE\nkey Enter\ntype " + std::to_string(game) + "\nkey Enter\n";
  }
  return script;
}

struct Run {
  Keyboard keyboard;
  HeadlessPlatform headless{keyboard};
  ScriptedPacer& pacer = headless.pacer;
  Console console{headless.platform(), keyboard};
  GameState state;
};

void BM_HundredKeylessGames(benchmark::State& state) {
  const std::vector<ScriptEvent> script = parseKeyScript(scriptOfGames(kGames));
  for (auto _ : state) {
    auto run = std::make_unique<Run>();
    for (const ScriptEvent& event : script)
      run->pacer.push(event);
    const bool exhausted = runToEnd(run->console, [&] { programFlow(run->console, run->state); }) ==
                           kExitKeysExhausted;
    if (!exhausted || !rowText(run->console.screen, 22).starts_with("PLAY AGAIN (Y OR N)? ")) {
      state.SkipWithError("the run did not end at the last play-again question");
    }
    benchmark::DoNotOptimize(run->headless.speaker.events.data());
  }
  state.SetItemsProcessed(state.iterations() * kGames);  // items: games
  state.counters["s_per_game"] = benchmark::Counter(
      static_cast<double>(state.iterations() * kGames),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
}
BENCHMARK(BM_HundredKeylessGames)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorpax
