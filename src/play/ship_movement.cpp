/*
 * Turns a cursor key into a one-row move: the handler blanks the fighter while shipRow still holds
 * its old row, steps the row, then leaves by throwing ResumeCycle instead of returning.
 */
#include "play/ship_movement.h"

#include "play/game_cycle.h"

namespace vorpax {

// Rows 1 and 23 belong to the frame, so a row of 23 becomes 2 and a row of 1 becomes 22 before
// anything is blanked.
void eraseFighter(Game& game) {
  GameState& g = game.state;
  TextScreen& screen = game.console.screen;
  // clang-format off
  trapCheck(game); if (g.shipRow > 22) g.shipRow = 2;        // 1
  trapCheck(game); if (g.shipRow < 2) g.shipRow = 22;        // 2
  trapCheck(game); locate(screen, toInt16(g.shipRow), 2);    // 3
  trapCheck(game); printText(screen, " ");                   // 4
  trapCheck(game);                                           // 5: return
  // clang-format on
}

void onCursorDown(Game& game) {
  // clang-format off
  trapCheck(game); eraseFighter(game);                                   // 1
  trapCheck(game); game.state.shipRow = game.state.shipRow + 1;          // 2
  trapCheck(game); throw ResumeCycle{ResumePoint::LivesCheck};           // 3
  // clang-format on
}

void onCursorUp(Game& game) {
  // clang-format off
  trapCheck(game); eraseFighter(game);                                   // 1
  trapCheck(game); game.state.shipRow = game.state.shipRow - 1;          // 2
  trapCheck(game); throw ResumeCycle{ResumePoint::LivesCheck};           // 3
  // clang-format on
}

}  // namespace vorpax
