#include "play/game_state.h"

namespace vorpax {

namespace {

// One glyph of the frame: locate, then the one-character text with a line end.
void frameGlyph(Game& game, int row, int column, int code) {
  locate(game.console.screen, row, column);
  printText(game.console.screen, charText(code));
}

}  // namespace

void initGame(Game& game) {
  GameState& g = game.state;
  TextScreen& screen = game.console.screen;
  // A trap check precedes every step; no trap is armed yet.
  // clang-format off
  trapCheck(game); g.fuel = 150;                                // 1
  trapCheck(game); g.lives = 3;                                 // 2
  trapCheck(game); g.fuelColour = 7;                            // 3
  trapCheck(game); g.droneCount = 6;                            // 4
  trapCheck(game); g.shipRow = 10;                              // 5
  trapCheck(game); setScreenMode(screen);                       // 6
  trapCheck(game); setColour(screen, 7, 0);                     // 7
  trapCheck(game); seedFrom(game.console.random, g.lastScore);  // 8
  trapCheck(game); clearScreen(screen);                         // 9
  trapCheck(game); setColour(screen, 1);                        // 10
  trapCheck(game); drawFrame(game);                             // 11
  // clang-format on
}

void drawFrame(Game& game) {
  trapCheck(game);  // 1: the sides
  for (int r = 1; r <= 23; ++r) {
    frameGlyph(game, r, 1, 186);
    frameGlyph(game, r, 38, 186);
    trapCheck(game);
  }
  trapCheck(game);  // 2: the corners
  frameGlyph(game, 1, 1, 201);
  frameGlyph(game, 1, 38, 187);
  frameGlyph(game, 23, 1, 200);
  frameGlyph(game, 23, 38, 188);
  trapCheck(game);  // 3: top and bottom lines
  for (int c = 2; c <= 37; ++c) {
    frameGlyph(game, 1, c, 205);
    frameGlyph(game, 23, c, 205);
    trapCheck(game);
  }
  trapCheck(game);  // 4: the separator's ends
  frameGlyph(game, 4, 1, 204);
  frameGlyph(game, 4, 38, 185);
  trapCheck(game);  // 5: the separator
  for (int c = 2; c <= 37; ++c) {
    frameGlyph(game, 4, c, 205);
    trapCheck(game);
  }
}

}  // namespace vorpax
