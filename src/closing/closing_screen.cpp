#include "closing/closing_screen.h"

#include <utility>

#include "closing/score_file.h"
#include "console/line_input.h"
#include "console/output_file.h"
#include "console/text_screen.h"

namespace vorpax {

namespace {

// One table row: the name, the next print zone, the score. A name of 14 or more
// characters ends the row instead, and the score starts the next one.
void printSlot(TextScreen& screen, const GameState& state, int i) {
  printText(screen, state.hiName[i], PrintEnd::NextZone);
  printNumber(screen, state.hiScore[i]);
}

void listSlots(TextScreen& screen, const GameState& state, int last) {
  for (int i = 1; i <= last; ++i)
    printSlot(screen, state, i);
}

}  // namespace

void sortHighScores(GameState& state) {
  bool exchanged = true;
  while (exchanged) {
    exchanged = false;
    for (int i = 1; i <= kHighScoreSlots - 1; ++i) {
      if (state.hiScore[i] < state.hiScore[i + 1]) {
        std::swap(state.hiScore[i], state.hiScore[i + 1]);
        std::swap(state.hiName[i], state.hiName[i + 1]);
        exchanged = true;
      }
    }
  }
}

Text showClosing(Game& game) {
  Console& console = game.console;
  TextScreen& screen = console.screen;
  GameState& state = game.state;

  clearScreen(screen);
  locate(screen, 2, 2);
  printText(screen, "HIGH SCORES....");
  locate(screen, 3, 1);
  printText(screen, repeatText('_', 39));
  locate(screen, 5, 1);
  listSlots(screen, state, kHighScoreSlots);

  state.hiName[kHighScoreSlots] = state.playerName;
  state.hiScore[kHighScoreSlots] = state.score;
  closeAll(console.files);
  // A score below the ninth slot's does not rank: no sort, and the file is left alone.
  if (!(state.hiScore[kHighScoreSlots] < state.hiScore[kHighScoreSlots - 1])) {
    sortHighScores(state);
    writeScoreFile(game);
  }

  // Slot 10 is not listed again: the row below the ninth keeps the first listing.
  locate(screen, 5, 1);
  listSlots(screen, state, kHighScoreSlots - 1);

  locate(screen, 17, 1);
  printText(screen, "YOUR SCORE, ", PrintEnd::Stay);
  printText(screen, state.playerName, PrintEnd::Stay);
  printText(screen, ", WAS", PrintEnd::Stay);
  printNumber(screen, state.score);

  locate(screen, 22, 1);
  return inputLine(console, "PLAY AGAIN (Y OR N)");
}

}  // namespace vorpax
