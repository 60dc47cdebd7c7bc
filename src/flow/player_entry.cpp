#include "flow/player_entry.h"

#include <utility>

#include "console/line_input.h"
#include "console/program_control.h"
#include "console/text_screen.h"

namespace vorpax {

void enterPlayer(Game& game) {
  Console& console = game.console;
  GameState& state = game.state;
  clearScreen(console.screen);
  // Swapped out rather than assigned: an assigned empty text keeps the memory of
  // the old one, and the reset releases all memory held by texts.
  resetAll(console, kStackReserve, [&state] {
    GameState cleared;
    std::swap(state, cleared);
  });
  state.playerName = inputLine(console, "AH....YOUR NAME PLEASE ");
  locate(console.screen, 15, 1);  // the second question stands on row 15 however long the name
  state.lastScore = inputNumber(console, "YOUR LAST SCORE ");
}

}  // namespace vorpax
