#pragma once
// The closing screen after every game: the high-score table, the player's score
// entered into slot 10, ranked and sorted, the score file written when it ranks,
// the table again with the player's score below it, and the play-again question.

#include "console/text.h"
#include "play/game_state.h"

namespace vorpax {

inline constexpr int kHighScoreSlots = 10;  // slots 1 to 10 of the table are used

// Runs the closing screen in the colour the game left; returns the answer to
// "PLAY AGAIN (Y OR N)" as typed.
Text showClosing(Game& game);
inline Text showClosing(Console& console, GameState& state) {
  Game game{console, state};
  return showClosing(game);
}

// Sorts slots 1 to 10 by score, highest first, in passes of neighbour exchanges
// until a pass exchanges nothing. Equal scores are never exchanged, so among them
// the older entry stays above.
void sortHighScores(GameState& state);

}  // namespace vorpax
