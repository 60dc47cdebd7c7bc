#include "support/autopilot.h"
#include "headless/headless_platform.h"
#include "posix/posix_files.h"

#include <algorithm>
#include <stdexcept>

#include "console/program_control.h"
#include "flow/program_flow.h"
#include "headless/headless.h"
#include "headless/key_script.h"
#include "support/headless_console.h"
#include "support/scratch_directory.h"

namespace vorpax::support {

namespace {

// The fighter moves within rows 6 to 21 and wraps from one end to the other.
constexpr int kTopRow = 6;
constexpr int kBottomRow = 21;
constexpr int kRows = kBottomRow - kTopRow + 1;
// The laser reaches columns 3 to 24; a drone in column 2 escapes at its next move.
constexpr int kLaserFirst = 3;
constexpr int kLaserLast = 24;

int rowOf(const GameState& state, int slot) {
  return static_cast<int>(state.droneRow[static_cast<std::size_t>(slot)]);
}
int columnOf(const GameState& state, int slot) {
  return static_cast<int>(state.droneColumn[static_cast<std::size_t>(slot)]);
}

// The target the laser would choose on this row: the first slot with that row.
int firstSlotOnRow(const GameState& state, int row, int slots) {
  for (int s = 1; s <= slots; ++s) {
    if (rowOf(state, s) == row) return s;
  }
  return 0;
}

}  // namespace

bool trapsReady(Keyboard& keyboard) {
  for (int i = 0; i < kTrapKeyCount; ++i) {
    const KeyTrap& trap = keyboard.traps[static_cast<std::size_t>(i)];
    if (trap.state != TrapState::Armed || trap.latched ||
        keyboard.pressFlag[static_cast<std::size_t>(i)].load(std::memory_order_relaxed)) {
      return false;
    }
  }
  return true;
}

std::optional<TrapKey> autopilotChoice(const GameState& state) {
  const int ship = static_cast<int>(state.shipRow);
  const int slots = static_cast<int>(state.droneCount);
  const int target = firstSlotOnRow(state, ship, slots);
  if (target > 0 && columnOf(state, target) >= kLaserFirst &&
      columnOf(state, target) <= kLaserLast) {
    return TrapKey::F1;
  }
  // Steer towards the most urgent drone that can still be met: one row a pass,
  // and a drone moves one column a pass.
  int best = 0;
  int bestColumn = 0;
  bool down = false;
  for (int s = 1; s <= slots; ++s) {
    int row = rowOf(state, s);
    int column = columnOf(state, s);
    if (row < kTopRow || row > kBottomRow || column <= kLaserFirst) continue;
    if (firstSlotOnRow(state, row, slots) != s) continue;  // another slot would be the target
    int stepsDown = ((row - ship) % kRows + kRows) % kRows;
    int stepsUp = ((ship - row) % kRows + kRows) % kRows;
    int steps = std::min(stepsDown, stepsUp);
    if (steps > column - kLaserFirst) continue;
    if (best == 0 || column < bestColumn) {
      best = s;
      bestColumn = column;
      down = stepsDown <= stepsUp;
    }
  }
  if (best == 0 || rowOf(state, best) == ship) return std::nullopt;
  return down ? TrapKey::CursorDown : TrapKey::CursorUp;
}

namespace {

const char* keyNameOf(TrapKey key) {
  switch (key) {
    case TrapKey::F1:
      return "F1";
    case TrapKey::CursorUp:
      return "Up";
    case TrapKey::CursorDown:
      return "Down";
  }
  return "F1";
}

// Plays with the autopilot and writes down each press as a timed script line.
// A press is made at the next whole millisecond, so that the script's times give
// the very program time at which it was recognised.
class RecordingPacer final : public Pacer {
 public:
  explicit RecordingPacer(KeySink& sink) : inner(sink) {}

  PaceDecision reachTime(ProgramTicks now) override {
    PaceDecision decision = inner.reachTime(now);
    // The press decided before must have been delivered before the next is chosen.
    if (state && keyboard && inner.exhausted() && trapsReady(*keyboard)) {
      if (std::optional<TrapKey> key = autopilotChoice(*state)) {
        std::uint64_t ms = millisecondsFromTicks(now) + 1;
        inner.pressAt(ticksFromMilliseconds(ms), *namedKey(keyNameOf(*key)));
        presses += "@" + std::to_string(ms) + " key " + keyNameOf(*key) + "\n";
        decision.nextDeadline = ticksFromMilliseconds(ms);
      }
    }
    // Consulted at every trap check, to decide while the game plays.
    decision.nextDeadline = std::min(decision.nextDeadline, now + kTicksPerTrapCheck);
    return decision;
  }
  ProgramTicks idle(ProgramTicks now, IdleKind kind) override { return inner.idle(now, kind); }

  ScriptedPacer inner;
  const GameState* state = nullptr;
  Keyboard* keyboard = nullptr;
  std::string presses;
};

RecordedGame recordGame(const std::string& name, int seed) {
  Keyboard keyboard;
  PosixFiles files;  // the closing screen writes its score file for real
  HeadlessPlatform headless{keyboard, &files};
  RecordingPacer pacer(keyboard);
  Console console{headless.platform(pacer), keyboard};
  GameState state;
  pacer.state = &state;
  pacer.keyboard = &console.keyboard;

  RecordedGame game;
  game.seed = seed;
  game.script = "key Enter\nkey Space\ntype n\nkey Enter\ntype " + name + "\nkey Enter\ntype " +
                std::to_string(seed) + "\nkey Enter\n";
  for (const ScriptEvent& event : parseKeyScript(game.script))
    pacer.inner.push(event);
  // Ends when the keys run out, at the play-again question.
  runToEnd(console, [&] { programFlow(console, state); });
  if (!rowText(console.screen, 22).starts_with("PLAY AGAIN (Y OR N)? ")) {
    throw std::runtime_error("the recorded game did not reach the play-again question");
  }
  game.score = state.score;
  game.script += pacer.presses;
  return game;
}

}  // namespace

RecordedGame recordWinningGame(const std::string& name, int firstSeed) {
  ScratchDirectory directory;  // the closing screen writes its score file there
  constexpr int kTries = 100;
  for (int seed = firstSeed; seed < firstSeed + kTries; ++seed) {
    RecordedGame game = recordGame(name, seed);
    if (game.score > 0) return game;
  }
  throw std::runtime_error("the autopilot won no game");
}

}  // namespace vorpax::support
