// Handlers abandoned a million times in one game: the heap and the stack stay flat.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "headless/headless_platform.h"
#include "play/game_cycle.h"
#include "play_fixture.h"
#include "support/heap_usage.h"

namespace vorpax::testing {
namespace {

// Holds F1 down: a fresh press whenever the last one has been taken, so every
// shot is followed by another and each shot's handler is abandoned by the next
// resume. Watches the heap and the stack on the way.
class HeldF1Pacer final : public Pacer {
 public:
  explicit HeldF1Pacer(std::uint64_t shots) : shotsLeft(shots) {}

  PaceDecision reachTime(ProgramTicks now) override {
    const KeyTrap& f1 = keyboard->traps[static_cast<std::size_t>(TrapKey::F1)];
    if (shotsLeft > 0 && f1.state != TrapState::Off && !f1.latched) {
      keyboard->keyDown(kF1Key);
      --shotsLeft;
      ++presses;
      const auto here = reinterpret_cast<std::uintptr_t>(&now);
      lowestStack = std::min(lowestStack, here);
      if (presses == kSettled) {
        settledHeap = support::heapUsage();
        settledStack = lowestStack;
      }
      if (shotsLeft == 0) lastHeap = support::heapUsage();
    }
    return {now + kTicksPerTrapCheck * 40, false};
  }
  ProgramTicks idle(ProgramTicks, IdleKind) override { throw StopPlay{}; }

  static constexpr std::uint64_t kSettled = 1000;
  Keyboard* keyboard = nullptr;
  std::uint64_t shotsLeft;
  std::uint64_t presses = 0;
  std::uintptr_t lowestStack = UINTPTR_MAX;
  std::uintptr_t settledStack = 0;
  support::HeapUsage settledHeap;
  support::HeapUsage lastHeap;
};

#if defined(__SANITIZE_ADDRESS__)
constexpr std::uint64_t kShots = 100'000;  // the same property, at sanitizer speed
#else
constexpr std::uint64_t kShots = 1'000'000;
#endif

TEST(AbandonedHandlers, AMillionShotsRunInFlatHeapAndStack) {
  Keyboard keyboard;
  HeadlessPlatform headless{keyboard};
  HeldF1Pacer pacer(kShots);
  Console console{headless.platform(pacer), keyboard};
  pacer.keyboard = &console.keyboard;
  setWidth(console.screen, 40);
  GameState state;
  Game game{console, state};
  initGame(game);
  runCycle(game);  // the held key keeps the cycle shooting; released, the game ends by fuel

  EXPECT_EQ(pacer.presses, kShots);
  EXPECT_LT(state.fuel, 1) << "released, the game runs on to its end";
  EXPECT_LE(pacer.lastHeap.blocks, pacer.settledHeap.blocks);
  EXPECT_LE(pacer.lastHeap.bytes, pacer.settledHeap.bytes);
  EXPECT_EQ(pacer.lowestStack, pacer.settledStack) << "the stack grew after the first shots";
}

}  // namespace
}  // namespace vorpax::testing
