#pragma once
// The laser: the handler of the F1 trap.

#include "play/game_state.h"

namespace vorpax {

// Fires the laser; resumes the cycle at the arming after a miss, at the lives
// check after a hit.
void onF1(Game& game);
void fireLaser(Game& game);
// The sixteen explosion tones, 300 to 315 Hz.
void playExplosion(Game& game);

}  // namespace vorpax
