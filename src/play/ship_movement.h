#pragma once
// The fighter's moves: the handlers of the two cursor-key traps.

#include "play/game_state.h"

namespace vorpax {

// Each blanks the fighter, moves it one row and resumes the cycle at the lives check.
void onCursorDown(Game& game);
void onCursorUp(Game& game);
// Wraps the fighter's row into rows 2 to 22 and blanks column 2 of that row.
void eraseFighter(Game& game);

}  // namespace vorpax
