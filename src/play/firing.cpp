#include "play/firing.h"

#include "play/game_cycle.h"

namespace vorpax {

namespace {

const Text kFighter = charText(27);

// L5 to L11: no drone on the fighter's row; the dash sweeps the whole range.
[[noreturn]] void sweepWithoutTarget(Game& game) {
  GameState& g = game.state;
  TextScreen& screen = game.console.screen;
  const int row = toInt16(g.shipRow);
  trapCheck(game);  // L5
  for (Single laserColumn = 3; laserColumn <= 24; laserColumn += 1) {
    // clang-format off
    trapCheck(game); locate(screen, row, toInt16(laserColumn));           // L6
    trapCheck(game); printText(screen, "-");                              // L7
    trapCheck(game); locate(screen, row, toInt16(laserColumn));           // L8
    trapCheck(game); printText(screen, " ");                              // L9
    trapCheck(game);
    // clang-format on
  }
  // clang-format off
  trapCheck(game); setColour(screen, 7);                                  // L10
  trapCheck(game); throw ResumeCycle{ResumePoint::Arming};                // L11
  // clang-format on
}

// L12 to L28: the dash runs towards the target's column.
[[noreturn]] void sweepToTarget(Game& game, Single targetSlot) {
  GameState& g = game.state;
  TextScreen& screen = game.console.screen;
  const int row = toInt16(g.shipRow);
  trapCheck(game);  // L12
  for (Single laserColumn = 3; laserColumn <= 24; laserColumn += 1) {
    const int column = toInt16(laserColumn);
    // clang-format off
    trapCheck(game); locate(screen, row, column);                         // L13
    trapCheck(game); printText(screen, "-");                              // L14
    trapCheck(game); if (laserColumn == element(g.droneColumn, targetSlot)) {  // L15
      trapCheck(game); locate(screen, row, column);                       // L16
      trapCheck(game); printText(screen, "*");                            // L17
      trapCheck(game); playExplosion(game);                               // L18
      trapCheck(game); locate(screen, row, column);                       // L19
      trapCheck(game); printText(screen, " ");                            // L20
      trapCheck(game); element(g.droneRow, targetSlot) = 0;               // L21
      trapCheck(game); element(g.droneColumn, laserColumn) = 0;           // L22
      trapCheck(game); g.score = g.score + 100;                           // L23
      trapCheck(game); throw ResumeCycle{ResumePoint::LivesCheck};        // L24
    }
    trapCheck(game); locate(screen, row, column);                         // L25
    trapCheck(game); printText(screen, " ");                              // L26
    trapCheck(game);
    // clang-format on
  }
  // clang-format off
  trapCheck(game); setColour(screen, 7);                                  // L27
  trapCheck(game); throw ResumeCycle{ResumePoint::Arming};                // L28
  // clang-format on
}

}  // namespace

void onF1(Game& game) {
  trapCheck(game);
  fireLaser(game);
}

void fireLaser(Game& game) {
  GameState& g = game.state;
  TextScreen& screen = game.console.screen;
  // clang-format off
  trapCheck(game); locate(screen, toInt16(g.shipRow), 2);                 // L1
  trapCheck(game); printText(screen, kFighter);                           // L2
  trapCheck(game); setColour(screen, 4);                                  // L3
  trapCheck(game);                                                        // L4: the target, by row alone
  // clang-format on
  for (Single targetSlot = 1, bound = g.droneCount; targetSlot <= bound; targetSlot += 1) {
    if (element(g.droneRow, targetSlot) == g.shipRow) sweepToTarget(game, targetSlot);
    trapCheck(game);
  }
  sweepWithoutTarget(game);
}

void playExplosion(Game& game) {
  trapCheck(game);  // 1
  for (Single f = 300; f <= 315; f += 1) {
    tone(game.console, toInt16(f), 0.21f);
    trapCheck(game);
  }
  trapCheck(game);  // 2: return
}

}  // namespace vorpax
