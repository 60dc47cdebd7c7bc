#include "play/game_cycle.h"

#include "play/firing.h"
#include "play/ship_movement.h"

namespace vorpax {

namespace {

const Text kFighter = charText(27);
const Text kDrone = charText(254);

// A. Arming.
void armTraps(Game& game) {
  Keyboard& keyboard = game.console.keyboard;
  // clang-format off
  trapCheck(game); armTrap(keyboard, TrapKey::CursorDown, [&game] { onCursorDown(game); });  // A1
  trapCheck(game); armTrap(keyboard, TrapKey::CursorUp, [&game] { onCursorUp(game); });      // A2
  trapCheck(game); armTrap(keyboard, TrapKey::F1, [&game] { onF1(game); });                  // A3
  // clang-format on
}

// B. Lives check. Returns true when the game is over by lives.
bool livesCheck(Game& game) {
  GameState& g = game.state;
  TextScreen& screen = game.console.screen;
  // clang-format off
  trapCheck(game); locate(screen, 2, 15);             // B1
  trapCheck(game); printNumber(screen, g.lives);      // B2
  trapCheck(game); return g.lives == 0 || g.fuel == 0;  // B3
  // clang-format on
}

// A spawn into slot k: row, then column, each drawn from a fresh random value.
Single spawnRow(Game& game) {
  return integerPartOfProduct(nextValue(game.console.random), 16) + 5;
}
Single spawnColumn(Game& game) {
  return integerPartOfProduct(nextValue(game.console.random), 7) + 30;
}

// C8 to C32, for slot s. Returning early is the "go to C33".
void moveDrone(Game& game, Single s) {
  GameState& g = game.state;
  TextScreen& screen = game.console.screen;
  Single& row = element(g.droneRow, s);
  Single& column = element(g.droneColumn, s);
  // clang-format off
  trapCheck(game); if (row == 0 || column == 0) return;           // C8
  trapCheck(game); if (row == g.shipRow && column == 2) {         // C9: contact
    trapCheck(game); beep(game.console);                          // C10
    trapCheck(game); g.lives = g.lives - 1;                       // C11
    trapCheck(game); locate(screen, toInt16(g.shipRow), 2);       // C12
    trapCheck(game); printText(screen, "OUCH");                   // C13
    trapCheck(game);                                              // C14: the pause
    for (Single n = 1; n <= 300; n += 1) trapCheck(game);
    trapCheck(game); locate(screen, toInt16(g.shipRow), 2);       // C15
    trapCheck(game); printText(screen, "      ");                 // C16
    trapCheck(game); locate(screen, 2, 15);                       // C17
    trapCheck(game); printNumber(screen, g.lives);                // C18
  }
  trapCheck(game); if (column < 3) {                              // C19: escape
    trapCheck(game); locate(screen, toInt16(row), toInt16(column));  // C20
    trapCheck(game); printText(screen, " ");                      // C21
    trapCheck(game); column = 0;                                  // C22
    trapCheck(game); row = 0;                                     // C23
    trapCheck(game); g.score = g.score - 150;                     // C24
    trapCheck(game); tone(game.console, 55, 1);                   // C25
    return;
  }
  trapCheck(game); locate(screen, toInt16(row), toInt16(column));  // C26: advance
  trapCheck(game); printText(screen, " ");                        // C27
  trapCheck(game); column = column - 1;                           // C28
  trapCheck(game); setColour(screen, 14);                         // C29
  trapCheck(game); locate(screen, toInt16(row), toInt16(column));  // C30
  trapCheck(game); printText(screen, kDrone);                     // C31
  trapCheck(game); setColour(screen, 7);                          // C32
  // clang-format on
}

// C. First half. Returns true when the fuel is exhausted (game over by fuel).
bool firstHalf(Game& game) {
  GameState& g = game.state;
  TextScreen& screen = game.console.screen;
  Single k = 0;
  // clang-format off
  trapCheck(game); locate(screen, toInt16(g.shipRow), 2);                         // C1
  trapCheck(game); printText(screen, kFighter);                                   // C2
  trapCheck(game); k = integerPartOfProduct(nextValue(game.console.random), 10);  // C3
  trapCheck(game); if (element(g.droneColumn, k) == 0) {                          // C4
    trapCheck(game); element(g.droneRow, k) = spawnRow(game);                     // C5
    trapCheck(game); element(g.droneColumn, k) = spawnColumn(game);               // C6
  }
  trapCheck(game);                                                                // C7
  for (Single s = 1, bound = g.droneCount; s <= bound; s += 1) {
    moveDrone(game, s);                                                           // C8-C32
    trapCheck(game);                                                              // C33
  }
  trapCheck(game); if (g.shipRow > 21) {                                          // C34
    trapCheck(game); locate(screen, 22, 2);                                       // C35
    trapCheck(game); printText(screen, "   ");                                    // C36
    trapCheck(game); g.shipRow = 6;                                               // C37
  }
  trapCheck(game); if (g.shipRow < 6) {                                           // C38
    trapCheck(game); locate(screen, 5, 2);                                        // C39
    trapCheck(game); printText(screen, "   ");                                    // C40
    trapCheck(game); g.shipRow = 21;                                              // C41
  }
  trapCheck(game); g.fuel = g.fuel - 1.2f;                                        // C42
  trapCheck(game); if (g.fuel < 50) {                                             // C43
    trapCheck(game); g.fuelColour = 31;                                           // C44
  }
  trapCheck(game); setColour(screen, 7);                                          // C45
  trapCheck(game); locate(screen, 2, 24);                                         // C46
  trapCheck(game); printText(screen, "SCORE: ", PrintEnd::Stay);                  // C47
                   printNumber(screen, g.score);
  trapCheck(game); setColour(screen, toInt16(g.fuelColour));                      // C48
  trapCheck(game); return g.fuel < 1;                                             // C49
  // clang-format on
}

// D. Second half; D17 goes back to the arming.
void secondHalf(Game& game) {
  GameState& g = game.state;
  TextScreen& screen = game.console.screen;
  Single k = 0;
  // clang-format off
  trapCheck(game); k = integerPartOfProduct(nextValue(game.console.random), g.droneCount);  // D1
  trapCheck(game); if (element(g.droneColumn, k) == 0) {                          // D2
    trapCheck(game); element(g.droneRow, k) = spawnRow(game);                     // D3
    trapCheck(game); element(g.droneColumn, k) = spawnColumn(game);               // D4
    trapCheck(game); if (element(g.droneRow, k) < 6) {                            // D5
      trapCheck(game); element(g.droneRow, k) = 7;                                // D6
    }
  }
  trapCheck(game); if (element(g.droneRow, k) == 0) {                             // D7
    trapCheck(game); element(g.droneRow, k) = spawnRow(game);                     // D8
    trapCheck(game); element(g.droneColumn, k) = spawnColumn(game);               // D9
    trapCheck(game); if (element(g.droneRow, k) < 6) {                            // D10
      trapCheck(game); element(g.droneRow, k) = 7;                                // D11
    }
  }
  trapCheck(game); locate(screen, 2, 3);                                          // D12
  trapCheck(game); printText(screen, "FUEL: ", PrintEnd::Stay);                   // D13
                   printNumber(screen, integerPart(g.fuel));
  trapCheck(game); locate(screen, toInt16(g.shipRow), 2);                         // D14
  trapCheck(game); printText(screen, kFighter);                                   // D15
  trapCheck(game); setColour(screen, 7);                                          // D16
  trapCheck(game);                                                                // D17
  // clang-format on
}

// G1. Game over by lives: from where the lives read-out left the cursor.
void gameOverByLives(Game& game) {
  resetTraps(game.console.keyboard);  // G1.0, with no trap check after B3
  trapCheck(game);                    // G1.1
  for (Single n = 1; n <= 13; n += 1) {
    printText(game.console.screen, "GAME OVER");
    trapCheck(game);
  }
}

// G2. Game over by fuel.
void gameOverByFuel(Game& game) {
  TextScreen& screen = game.console.screen;
  resetTraps(game.console.keyboard);  // G2.0, with no trap check after C49
  // clang-format off
  trapCheck(game); setColour(screen, 7);   // G2.1
  trapCheck(game); locate(screen, 3, 3);   // G2.2
  trapCheck(game);                         // G2.3
  // clang-format on
  for (Single n = 1; n <= 10; n += 1) {
    printText(screen, "GAME OVER");
    trapCheck(game);
  }
}

// Passes from the given step on, until a game-over text has been printed.
void playFrom(Game& game, ResumePoint from) {
  for (;; from = ResumePoint::Arming) {
    if (from == ResumePoint::Arming) armTraps(game);
    if (livesCheck(game)) return gameOverByLives(game);
    if (firstHalf(game)) return gameOverByFuel(game);
    secondHalf(game);
  }
}

}  // namespace

void runCycle(Game& game) {
  ResumePoint from = ResumePoint::Arming;
  for (;;) {
    try {
      playFrom(game, from);
      return;
    } catch (const ResumeCycle& resume) {
      from = resume.point;
    }
  }
}

}  // namespace vorpax
