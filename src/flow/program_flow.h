#pragma once
// The program from its entry to the hand-over: the opening screens once, then
// games one after another while the player answers "Y", then "MENU".

#include <functional>

#include "play/game_state.h"

namespace vorpax {

// Credits, banner, the instructions question (and page); then player entry, game
// and closing screen for every game; ends in runProgram("MENU") and never returns.
[[noreturn]] void programFlow(Console& console, GameState& state);

// Told of every game once its game-over text is done, before its closing
// screen shows the name and score: a replay that verifies scores reads them here.
using GameOver = std::function<void(const GameState&)>;
[[noreturn]] void programFlow(Console& console, GameState& state, const GameOver& gameOver);

}  // namespace vorpax
