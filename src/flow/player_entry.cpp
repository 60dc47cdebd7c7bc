#include "flow/player_entry.h"

#include "console/line_input.h"
#include "console/program_control.h"
#include "console/text_screen.h"

namespace vorpax {

void enterPlayer(Game& game) {
  Console& console = game.console;
  GameState& state = game.state;
  clearScreen(console.screen);
  resetAll(console, kStackReserve, [&state] { state = GameState{}; });
  state.playerName = inputLine(console, "AH....YOUR NAME PLEASE ");
  locate(console.screen, 15, 1);  // the second question stands on row 15 however long the name
  state.lastScore = inputNumber(console, "YOUR LAST SCORE ");
}

}  // namespace vorpax
