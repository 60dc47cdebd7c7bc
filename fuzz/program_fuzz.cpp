// Fuzz target: the whole program, headless, on arbitrary key scripts.
//
// Input: a list of events, two bytes each, as fuzz_script.h reads them: keys
// from the full key-name table at any times, long holds included.
// The program runs as vorpax-headless runs it, in-process, with its files in
// memory. MENU.EXE never exists there, so the hand-over always fails with "File
// not found" instead of starting a program in the fuzzer's place; the end of the
// run then waits for a key.
//
// An input ends normally when the script runs out (KeysExhausted) or when 15
// minutes of program time have passed. What must hold: no fatal error but the
// failed hand-over's, an exit code of 0 or 255, a game that ends within 5 minutes
// of program time once no key is left to come, a screen within its bounds
// whenever it is shown, and a score file, when one is written, of ten well-formed
// lines as a fresh table gives them; no temporary file is left behind.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "closing/score_file.h"
#include "console/fatal_error.h"
#include "console/line_editor.h"
#include "console/program_control.h"
#include "flow/program_flow.h"
#include "fuzz_check.h"
#include "fuzz_console.h"
#include "fuzz_script.h"
#include "headless/headless_platform.h"
#include "play/game_state.h"

namespace vorpax {
namespace {

constexpr std::size_t kMaxPresses = 4000;
constexpr std::uint64_t kScriptTimeLimitMilliseconds = 10 * 60 * 1000;
constexpr ProgramTicks kRunLimit = ticksFromMilliseconds(15 * 60 * 1000);
constexpr ProgramTicks kQuietLimit = ticksFromMilliseconds(5 * 60 * 1000);
// How often the pacer is consulted at the latest, so that the limits are watched.
constexpr ProgramTicks kWatchInterval = ticksFromMilliseconds(1000);

// Ends an input that has run long enough; passes through runToEnd untouched.
struct TimeUp {};

// Whether the values are all as the reset left them (+0 or -0). The pacer is
// called thousands of times an input: traced value by value, this check cost
// more than the program it watches.
FUZZ_PLAIN_READ bool allZero(const Single* values, std::size_t count) {
  std::uint32_t bits = 0;
  for (std::size_t k = 0; k < count; ++k)
    bits |= __builtin_bit_cast(std::uint32_t, values[k]) & 0x7FFF'FFFFu;  // all but the sign
  return bits == 0;
}
template <std::size_t N>
bool zeroFrom(const std::array<Single, N>& slots, std::size_t first) {
  return allZero(slots.data() + first, N - first);
}
// The same for texts, with one comparison at the end instead of one a text.
template <std::size_t N>
bool emptyFrom(const std::array<Text, N>& slots, std::size_t first) {
  std::size_t sizes = 0;
  for (auto slot = slots.begin() + first; slot != slots.end(); ++slot)
    sizes |= slot->size();
  return sizes == 0;
}

// What the game state keeps at every moment: the slots the game never uses stay
// as the reset left them (drone slots from 10 on, high-score slots 0 and 11 on),
// and the starting values of a game are only ever lowered.
void checkState(const GameState& state) {
  FUZZ_CHECK(zeroFrom(state.droneRow, 10) && zeroFrom(state.droneColumn, 10));
  FUZZ_CHECK(state.hiName[0].empty() && state.hiScore[0] == 0);
  FUZZ_CHECK(emptyFrom(state.hiName, 11) && zeroFrom(state.hiScore, 11));
  FUZZ_CHECK(state.droneCount == 0 || state.droneCount == 6);
  FUZZ_CHECK(state.lives <= 3 && state.fuel <= 150);
  FUZZ_CHECK(state.fuelColour == 0 || state.fuelColour == 7 || state.fuelColour == 31);
  FUZZ_CHECK(state.playerName.size() <= kMaxLineLength);
}

// Watches program time and the game state between the program and its keys.
class WatchingPacer final : public Pacer {
 public:
  explicit WatchingPacer(ScriptedPacer& script) : script_(script) {}
  void watch(Keyboard& keyboard, const GameState& state) {
    keyboard_ = &keyboard;
    state_ = &state;
  }

  PaceDecision reachTime(ProgramTicks now) override {
    PaceDecision decision = script_.reachTime(now);
    // The console follows every wait with this call, before any of the program
    // runs again: the state is the one just checked in idle.
    if (!justIdled_) checkState(*state_);
    justIdled_ = false;
    watch(now);
    decision.nextDeadline = std::min(decision.nextDeadline, now + kWatchInterval);
    return decision;
  }
  ProgramTicks idle(ProgramTicks now, IdleKind kind) override {
    checkState(*state_);
    watch(now);
    const ProgramTicks after = script_.idle(now, kind);
    watch(after);
    justIdled_ = true;
    return after;
  }

 private:
  // The limits on program time and on a game without keys.
  void watch(ProgramTicks now) {
    if (now > kRunLimit) throw TimeUp{};
    // Keys typed ahead can answer the questions of many more games.
    if (!script_.exhausted() || !keyQueueEmpty(*keyboard_)) return;
    if (!quietSince_) quietSince_ = now;
    // Without keys a game runs out of fuel in some 30 s and the questions wait.
    FUZZ_CHECK(now - *quietSince_ <= kQuietLimit);
  }

  ScriptedPacer& script_;
  Keyboard* keyboard_ = nullptr;
  const GameState* state_ = nullptr;
  std::optional<ProgramTicks> quietSince_;
  bool justIdled_ = false;
};

struct ProgramRun {
  ProgramRun() {
    display.screen = &console.screen;
    pacer.watch(console.keyboard, state);
  }
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;

  Keyboard keyboard;
  HeadlessPlatform headless{keyboard};
  fuzz::CheckingDisplay display;
  RecordingSpeaker& speaker = headless.speaker;
  ScriptedPacer& script = headless.pacer;
  WatchingPacer pacer{script};
  Console console{
      Platform{display, speaker, pacer, headless.memoryFiles, headless.standInSystem, headless},
      keyboard};
  GameState state;
};

// The sound log in the order things happen, with tones the engine can play.
void checkSound(const std::vector<SoundEvent>& events) {
  std::uint64_t step = 0;
  for (const SoundEvent& event : events) {
    FUZZ_CHECK(event.step >= step);
    step = event.step;
    if (event.kind == SoundEvent::Kind::Tone) FUZZ_CHECK(event.divisor != 0 && event.steps != 0);
  }
}

// The score file of a game on a fresh table: the player with a score of 0 or
// more in line 1 (above 0) or line 10 (0), every other line an empty slot.
bool isScoreLine(std::string_view line, bool positive) {
  const std::size_t comma = line.rfind(',');
  if (comma == std::string_view::npos || comma > kMaxLineLength) return false;
  if (line.substr(0, comma).find_first_of("\r\n") != std::string_view::npos) return false;
  const std::string_view score = line.substr(comma + 1);
  if (score.size() < 3 || score.front() != ' ' || score.back() != ' ') return false;
  const std::string_view digits = score.substr(1, score.size() - 2);
  if (digits.find_first_not_of("0123456789") != std::string_view::npos) return false;
  return positive ? digits.front() != '0' : digits == "0";
}

// Only the score file may be left: no replacement of it still open, nothing else.
void checkScoreFile(const MemoryFiles& files) {
  FUZZ_CHECK(files.openReplacements() == 0);
  for (const auto& [name, bytes] : files.contents)
    FUZZ_CHECK(name == kScoreFileName);
  auto file = files.contents.find(kScoreFileName);
  if (file == files.contents.end()) return;
  const std::string& content = file->second;
  std::vector<std::string_view> lines;
  std::string_view rest = content;
  while (!rest.empty()) {
    const std::size_t end = rest.find("\r\n");
    FUZZ_CHECK(end != std::string_view::npos);
    lines.push_back(rest.substr(0, end));
    rest.remove_prefix(end + 2);
  }
  FUZZ_CHECK(lines.size() == 10);
  constexpr std::string_view kEmptySlot = ", 0 ";
  for (std::size_t i = 1; i < 9; ++i)
    FUZZ_CHECK(lines[i] == kEmptySlot);
  const bool playerFirst = lines[0] != kEmptySlot;
  if (playerFirst) {
    FUZZ_CHECK(isScoreLine(lines[0], true));
    FUZZ_CHECK(lines[9] == kEmptySlot);
  } else {
    FUZZ_CHECK(isScoreLine(lines[9], false));
  }
}

void playScript(const std::uint8_t* data, std::size_t size) {
  ProgramRun run;
  fuzz::loadScript(run.script, data, size,
                   {.presses = kMaxPresses, .milliseconds = kScriptTimeLimitMilliseconds});
  std::optional<std::string> fatalError;
  try {
    const int exitCode = runToEnd(run.console, [&] {
      try {
        programFlow(run.console, run.state);
      } catch (const FatalError& error) {
        fatalError = error.text;
        throw;
      }
    });
    FUZZ_CHECK(exitCode == kExitOrdinary || exitCode == kExitFatal ||
               exitCode == kExitKeysExhausted);
    // A script that runs out stops the run wherever it is, the end's pause included.
    if (exitCode != kExitKeysExhausted) {
      FUZZ_CHECK((exitCode == kExitFatal) == fatalError.has_value());
    }
  } catch (const TimeUp&) {
  }
  // The program's only fatal error: MENU.EXE is not there.
  if (fatalError) FUZZ_CHECK(*fatalError == error::kFileNotFound);
  fuzz::checkScreen(run.console.screen);
  checkState(run.state);
  checkSound(run.speaker.events);
  checkScoreFile(run.headless.memoryFiles);
}

}  // namespace
}  // namespace vorpax

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vorpax::playScript(data, size);
  return 0;
}
