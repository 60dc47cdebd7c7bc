#pragma once
// The game cycle: pass after pass of numbered steps, with a trap check before
// each, until one of the two game-over texts has been printed.

#include "play/game_state.h"

namespace vorpax {

// Where the cycle continues after a handler.
enum class ResumePoint { Arming, LivesCheck };

// Thrown by a handler that has run to its end: the cycle continues at `point`,
// and the interrupted steps, with any handler they were inside, are abandoned.
struct ResumeCycle {
  ResumePoint point;
};

// Plays the game from the arming of the traps until a game-over text.
void runCycle(Game& game);

}  // namespace vorpax
