#pragma once
// The program from its entry to the hand-over: the opening screens once, then
// games one after another while the player answers "Y", then "MENU".

#include "play/game_state.h"

namespace vorpax {

// Credits, banner, the instructions question (and page); then player entry, game
// and closing screen for every game; ends in runProgram("MENU") and never returns.
[[noreturn]] void programFlow(Console& console, GameState& state);

}  // namespace vorpax
