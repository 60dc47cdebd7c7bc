/*
 * Copies the high-score table from the game state to disk through the console's numbered output
 * files, opening and closing within one call.
 */
#include "closing/score_file.h"

#include "closing/closing_screen.h"
#include "console/output_file.h"

namespace vorpax {

void writeScoreFile(Game& game) {
  OutputFiles& files = game.console.files;
  const GameState& state = game.state;
  openOutput(files, kScoreFileName, kScoreFileNumber);
  for (int i = 1; i <= kHighScoreSlots; ++i) {
    // Stay holds name, comma and score on one line until NewLine ends it.
    writeText(files, kScoreFileNumber, state.hiName[i], PrintEnd::Stay);
    writeText(files, kScoreFileNumber, ",", PrintEnd::Stay);
    writeNumber(files, kScoreFileNumber, state.hiScore[i], PrintEnd::NewLine);
  }
  closeAll(files);
}

}  // namespace vorpax
