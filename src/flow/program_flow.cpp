#include "flow/program_flow.h"

#include "closing/closing_screen.h"
#include "console/program_control.h"
#include "flow/opening_screens.h"
#include "flow/player_entry.h"
#include "play/game_cycle.h"

namespace vorpax {

void programFlow(Console& console, GameState& state) {
  programFlow(console, state, GameOver{});
}

void programFlow(Console& console, GameState& state, const GameOver& gameOver) {
  showCredits(console);
  showBanner(console);
  if (askInstructions(console)) showInstructions(console);

  // A new game repeats the player entry, the game and the closing screen only.
  Game game{console, state};
  for (;;) {
    enterPlayer(game);
    initGame(game);
    runCycle(game);
    if (gameOver) gameOver(state);
    if (showClosing(game) != "Y") break;  // exactly one upper-case Y plays again
  }
  runProgram(console, "MENU");
}

}  // namespace vorpax
