#pragma once
// The player entry that begins every game: a blank screen, every program
// variable reset, then the player's name and the last score that seeds the game.

#include "play/game_state.h"

namespace vorpax {

inline constexpr int kStackReserve = 21000;

// Clears the screen, resets all (the state becomes GameState{}, traps off, files
// closed, sound stopped; waiting keys stay), then asks for `playerName` and, from
// row 15, for `lastScore`. initGame follows.
void enterPlayer(Game& game);
inline void enterPlayer(Console& console, GameState& state) {
  Game game{console, state};
  enterPlayer(game);
}

}  // namespace vorpax
