#pragma once
// The one record of every program variable, and the playfield it is drawn on.

#include <array>

#include "console/console.h"
#include "console/random.h"
#include "console/text.h"

namespace vorpax {

inline constexpr int kDroneSlotCount = 251;     // indices 0 to 250
inline constexpr int kHighScoreSlotCount = 51;  // indices 0 to 50

struct GameState {
  Text playerName;
  Single lastScore = 0;
  Single fuel = 0;
  Single lives = 0;
  Single fuelColour = 0;
  Single droneCount = 0;
  Single shipRow = 0;
  Single score = 0;
  // DroneSlots: a 0 in either array makes the slot skipped by the drone loop.
  std::array<Single, kDroneSlotCount> droneRow{};
  std::array<Single, kDroneSlotCount> droneColumn{};
  // HighScoreTable: slots 1 to 10 are used.
  std::array<Text, kHighScoreSlotCount> hiName{};
  std::array<Single, kHighScoreSlotCount> hiScore{};
};

// What play works on: the console and the run's game state.
struct Game {
  Console& console;
  GameState& state;
};

// The trap check between two steps of play.
inline void trapCheck(Game& game) {
  trapCheck(game.console);
}

// Element i of one of the state's arrays; the index is taken with toInt16.
template <std::size_t N>
Single& element(std::array<Single, N>& array, Single index);
template <std::size_t N>
Text& element(std::array<Text, N>& array, Single index);

// Sets the starting values, prepares the screen, seeds the random source and
// draws the frame. The game cycle follows at once.
void initGame(Game& game);
// The double-line frame and separator, in the colour in force.
void drawFrame(Game& game);

}  // namespace vorpax

#include "play/game_state_inl.h"
