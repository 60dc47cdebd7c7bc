#pragma once
// A player that reads the game state instead of the screen, for tests and soaks
// that need games which score: it fires when the first drone on the fighter's row
// is within the laser's reach, and otherwise steers towards the drone nearest to
// escaping that it can still reach in time.

#include <optional>
#include <string>

#include "console/keyboard.h"
#include "play/game_state.h"

namespace vorpax::support {

// Whether a press now is taken as a fresh decision: every trap armed and no
// press waiting, so the press before it has had its whole effect.
bool trapsReady(Keyboard& keyboard);

// The key the autopilot presses now, if any.
std::optional<TrapKey> autopilotChoice(const GameState& state);

// A whole game played by the autopilot, as a key script: past the credits and
// the banner, no instructions, the name, the previous score (which seeds the
// drones), then the presses at the program times they were made. Replayed by
// the headless driver it plays the same game, up to the play-again question.
struct RecordedGame {
  std::string script;
  Single score = 0;  // the score the game ends with
  int seed = 0;      // the previous score typed
};

// The first game from firstSeed on whose score is above 0 (a ranking score,
// whose line leads the score file); the autopilot wins nearly every game. The
// name is typed with `type`: printable ASCII without a comma. The games are
// played in a temporary directory, where their score files go.
RecordedGame recordWinningGame(const std::string& name, int firstSeed = 1);

}  // namespace vorpax::support
