// A keyless game, headless, from initGame to its game-over text.

#include <benchmark/benchmark.h>

#include "console/console.h"
#include "platform/headless.h"
#include "play/game_cycle.h"
#include "play/game_state.h"

namespace vorpax {
namespace {

class NullSpeaker final : public Speaker {
 public:
  void toneStarted(std::uint64_t, std::uint16_t, std::uint16_t) override {}
  void speakerOff(std::uint64_t) override {}
  void soundStopped(std::uint64_t) override {}
  void bell(std::uint64_t) override {}
};

void keylessGame(benchmark::State& run) {
  CountingDisplay display;
  NullSpeaker speaker;
  Keyboard unused;
  ScriptedPacer pacer(unused);
  Console console{Platform{display, speaker, pacer}};
  setWidth(console.screen, 40);
  for (auto _ : run) {
    GameState state;
    Game game{console, state};
    initGame(game);
    runCycle(game);
    benchmark::DoNotOptimize(state.score);
  }
}
BENCHMARK(keylessGame)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vorpax
