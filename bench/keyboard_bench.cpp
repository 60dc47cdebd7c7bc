// The cost of the key traps on the program's thread: the check between two steps
// when nothing is to do, and the way from a recognised press to its handler.

#include <benchmark/benchmark.h>

#include "console/console.h"
#include "console/keyboard.h"
#include "headless/headless.h"
#include "headless/headless_platform.h"
#include "pc/key_codes.h"

namespace vorpax {
namespace {

struct Abandon {};

void armAll(Keyboard& keyboard) {
  for (TrapKey key : {TrapKey::F1, TrapKey::CursorUp, TrapKey::CursorDown}) {
    armTrap(keyboard, key, [] {});
  }
  checkTraps(keyboard);  // the arming's own look at the flags
}

void idleCheckTraps(benchmark::State& state) {
  Keyboard keyboard;
  armAll(keyboard);
  for (auto _ : state) {
    checkTraps(keyboard);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(idleCheckTraps);

// No key is scripted, so nothing is ever delivered.
struct NoKeys final : KeySink {
  void keyDown(const KeyEvent&) override {}
};

void idleTrapCheck(benchmark::State& state) {
  Keyboard keyboard;
  HeadlessPlatform headless{keyboard};
  Console console{headless.platform(), keyboard};
  armAll(console.keyboard);
  trapCheck(console);  // the first deadline: the pacer asks for none after it
  for (auto _ : state) {
    trapCheck(console);
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(console.now);
}
BENCHMARK(idleTrapCheck);

// A press recognised, collected at the next check, its handler entered and
// returned from, the trap armed again.
void pressToReturningHandler(benchmark::State& state) {
  Keyboard keyboard;
  std::int64_t entered = 0;
  armTrap(keyboard, TrapKey::F1, [&entered] { ++entered; });
  const KeyEvent f1 = functionKey(makeCode::kF1);
  for (auto _ : state) {
    keyboard.keyDown(f1);
    checkTraps(keyboard);
  }
  if (entered != state.iterations()) state.SkipWithError("a press was not handled");
}
BENCHMARK(pressToReturningHandler);

// As the game does it: armed at the top of a pass, the handler abandoned by an
// exception to continue the program elsewhere.
void pressToAbandonedHandler(benchmark::State& state) {
  Keyboard keyboard;
  const KeyEvent f1 = functionKey(makeCode::kF1);
  for (auto _ : state) {
    armTrap(keyboard, TrapKey::F1, [] { throw Abandon{}; });
    keyboard.keyDown(f1);
    try {
      checkTraps(keyboard);
    } catch (const Abandon&) {
    }
  }
}
BENCHMARK(pressToAbandonedHandler);

}  // namespace
}  // namespace vorpax
