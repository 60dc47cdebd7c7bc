// A keyless game, headless, from initGame to its game-over text.

#include <benchmark/benchmark.h>

#include "console/console.h"
#include "headless/headless.h"
#include "headless/headless_platform.h"
#include "play/game_cycle.h"
#include "play/game_state.h"

namespace vorpax {
namespace {

// Takes the place of the headless platform's own speaker and drops every call, so the benchmark
// times no sound handling beyond the calls themselves.
class NullSpeaker final : public Speaker {
 public:
  void toneStarted(std::uint64_t, std::uint16_t, std::uint16_t) override {}
  void speakerOff(std::uint64_t) override {}
  void soundStopped(std::uint64_t) override {}
  void bell(std::uint64_t) override {}
};

void keylessGame(benchmark::State& run) {
  Keyboard keyboard;
  HeadlessPlatform headless{keyboard};
  NullSpeaker speaker;
  Console console{Platform{headless.display, speaker, headless.pacer, *headless.files,
                           *headless.system, headless},
                  keyboard};
  setWidth(console.screen, 40);
  for (auto _ : run) {
    // Each iteration starts from a new game state, while the console, keyboard and platform carry
    // over from the one before.
    GameState state;
    Game game{console, state};
    initGame(game);
    runCycle(game);
    // Uses the result, so the compiler cannot discard the work behind it.
    benchmark::DoNotOptimize(state.score);
  }
}
BENCHMARK(keylessGame)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vorpax
