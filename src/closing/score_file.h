#pragma once
// The score file SKORAX.DAT: slots 1 to 10 of the high-score table as ten text
// lines, each the name, a comma, the score in the number format with its blank,
// and CR LF. Rewritten whole; never read.

#include "play/game_state.h"

namespace vorpax {

inline constexpr const char* kScoreFileName = "SKORAX.DAT";
inline constexpr int kScoreFileNumber = 1;

void writeScoreFile(Game& game);
inline void writeScoreFile(Console& console, GameState& state) {
  Game game{console, state};
  writeScoreFile(game);
}

}  // namespace vorpax
