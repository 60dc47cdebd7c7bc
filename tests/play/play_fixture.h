#pragma once
// Whole games played headless, watched and steered at every trap check.
//
// The pacer is consulted at every trap check (its deadline is always the next
// tick), before the check collects presses: a hook run there sees the screen and
// the game state between two steps and may press keys, exactly as a player's
// press that arrives between two steps.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "console/console.h"
#include "headless/headless_platform.h"
#include "pc/key_codes.h"
#include "play/game_cycle.h"
#include "play/game_state.h"

namespace vorpax::testing {

inline constexpr KeyEvent kDownKey = functionKey(makeCode::kDown);
inline constexpr KeyEvent kUpKey = functionKey(makeCode::kUp);
inline constexpr KeyEvent kF1Key = functionKey(makeCode::kF1);

// Thrown by a hook to end the game early.
struct StopPlay {};

class HookPacer final : public Pacer {
 public:
  PaceDecision reachTime(ProgramTicks now) override {
    ++checks;
    if (hook) hook();
    return {now + 1, false};
  }
  ProgramTicks idle(ProgramTicks, IdleKind) override { throw StopPlay{}; }

  std::function<void()> hook;
  std::uint64_t checks = 0;
};

class PlayTest : public ::testing::Test {
 protected:
  PlayTest() {
    // The screen as the banner leaves it for the first game.
    setWidth(console.screen, 40);
    setColour(console.screen, 9, 0);
  }

  // Runs a whole game (initGame, then the cycle) until game over or StopPlay.
  // Returns false when a hook stopped it.
  bool play(Single lastScore = 0) {
    state.lastScore = lastScore;
    try {
      initGame(game);
      runCycle(game);
      return true;
    } catch (const StopPlay&) {
      return false;
    }
  }

  // The hook runs at every trap check from now on.
  void atEveryCheck(std::function<void()> hook) { pacer.hook = std::move(hook); }

  void press(const KeyEvent& key) { console.keyboard.keyDown(key); }
  TrapState trapState(TrapKey key) const {
    return console.keyboard.traps[static_cast<std::size_t>(key)].state;
  }
  bool armed(TrapKey key) const { return trapState(key) == TrapState::Armed; }

  const Cell& cell(int row, int column) const { return cellAt(console.screen, row, column); }
  // The codes of row `row` from `column` on, `length` of them.
  std::string text(int row, int column, int length) const {
    return rowText(console.screen, row)
        .substr(static_cast<std::size_t>(column - 1), static_cast<std::size_t>(length));
  }

  // The tones the speaker was asked to start, in order.
  std::vector<SoundEvent> tones() const {
    std::vector<SoundEvent> result;
    for (const SoundEvent& e : speaker.events) {
      if (e.kind == SoundEvent::Kind::Tone) result.push_back(e);
    }
    return result;
  }
  int beeps() const {
    int n = 0;
    for (const SoundEvent& e : speaker.events)
      n += e.kind == SoundEvent::Kind::Beep;
    return n;
  }

  // A drone placed in slot k before the game starts (initGame leaves the slots alone).
  void placeDrone(int slot, Single row, Single column) {
    state.droneRow[static_cast<std::size_t>(slot)] = row;
    state.droneColumn[static_cast<std::size_t>(slot)] = column;
  }

  Keyboard keyboard;
  HeadlessPlatform headless{keyboard};
  CountingDisplay& display = headless.display;
  RecordingSpeaker& speaker = headless.speaker;
  HookPacer pacer;
  Console console{headless.platform(pacer), keyboard};
  GameState state;
  Game game{console, state};
};

}  // namespace vorpax::testing
