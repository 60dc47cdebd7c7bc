// Fuzz target: the whole program, headless, on arbitrary key scripts.
//
// Input: a list of events, two bytes each.
//   byte 0: the key, an index into kKeys (modulo its size): every named key of
//           the key scripts and the characters the questions want.
//   byte 1: when, by its top two bits, with n the low six bits:
//           0  when the program next waits for a key with the key queue empty
//           1  n * 2 ms after the event before (key repeat and quick typing)
//           2  n * 25 ms after the event before (up to 1.6 s; longer waits chain)
//           3  a hold: the key pressed 25 * (1 + n % 8) times, one press every
//              2 * (1 + n / 8) ms (F1 or the cursor keys held down for seconds)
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
#include "headless/headless_platform.h"
#include "pc/pc_keys.h"
#include "play/game_state.h"

namespace vorpax {
namespace {

constexpr std::size_t kMaxPresses = 4000;
constexpr std::uint64_t kScriptTimeLimitMilliseconds = 10 * 60 * 1000;
constexpr ProgramTicks kRunLimit = ticksFromMilliseconds(15 * 60 * 1000);
constexpr ProgramTicks kQuietLimit = ticksFromMilliseconds(5 * 60 * 1000);
// How often the pacer is consulted at the latest, so that the limits are watched.
constexpr ProgramTicks kWatchInterval = ticksFromMilliseconds(1000);

// The keys an event can press. The keys of the game and of its questions come
// more than once, so that a random pick finds them more often.
const std::vector<KeyEvent>& keyTable() {
  static const std::vector<KeyEvent> keys = [] {
    constexpr std::string_view kNames[] = {
        "Enter",     "Enter",   "Enter",    "Enter",     "F1",        "F1",       "F1",
        "F1",        "Up",      "Up",       "Up",        "Down",      "Down",     "Down",
        "Space",     "Space",   "Esc",      "Backspace", "Tab",       "F2",       "F3",
        "F4",        "F5",      "F6",       "F7",        "F8",        "F9",       "F10",
        "F11",       "F12",     "Left",     "Right",     "Home",      "End",      "PgUp",
        "PgDn",      "Ins",     "Del",      "GreyUp",    "GreyDown",  "GreyLeft", "GreyRight",
        "GreyHome",  "GreyEnd", "GreyPgUp", "GreyPgDn",  "GreyIns",   "GreyDel",  "CtrlLeft",
        "CtrlRight", "CtrlEnd", "CtrlHome", "CtrlPgDn",  "CtrlBreak", "Shift-F1", "Ctrl-A",
        "Ctrl-B",    "Ctrl-C",  "Ctrl-E",   "Ctrl-F",    "Ctrl-J",    "Ctrl-K",   "Ctrl-N",
        "Ctrl-R",    "Ctrl-T",  "Ctrl-U",   "Ctrl-\\",   "Ctrl-]",    "Alt-0",    "Alt-7",
        "Alt-13",    "Alt-27",  "Alt-200",  "Alt-255"};
    std::vector<KeyEvent> table;
    for (std::string_view name : kNames)
      table.push_back(*namedKey(name));
    for (char c : std::string_view("YYNNyn0123456789-.E&H%\",ACE"))
      table.push_back(*asciiKey(static_cast<char32_t>(c)));
    return table;
  }();
  return keys;
}

void push(ScriptedPacer& pacer, std::optional<std::uint64_t> afterMilliseconds,
          const KeyEvent& key) {
  ScriptEvent event;
  if (afterMilliseconds) {
    event.timing = After{*afterMilliseconds};
  } else {
    event.timing = WhenIdle{};
  }
  event.keys = {key};
  pacer.push(event);
}

// Turns the input into scripted events, within the limits on presses and time.
void loadScript(ScriptedPacer& pacer, const std::uint8_t* data, std::size_t size) {
  const std::vector<KeyEvent>& keys = keyTable();
  std::size_t presses = 0;
  std::uint64_t milliseconds = 0;
  for (std::size_t i = 0; i + 1 < size && presses < kMaxPresses; i += 2) {
    const KeyEvent& key = keys[data[i] % keys.size()];
    const unsigned n = data[i + 1] & 63u;
    switch (data[i + 1] >> 6) {
      case 0:
        push(pacer, std::nullopt, key);
        ++presses;
        break;
      case 1:
      case 2: {
        const std::uint64_t after = n * ((data[i + 1] >> 6) == 1 ? 2u : 25u);
        push(pacer, after, key);
        milliseconds += after;
        ++presses;
        break;
      }
      default: {
        const unsigned count = 25 * (1 + n % 8);
        const std::uint64_t every = 2 * (1 + n / 8);
        for (unsigned k = 0; k < count && presses < kMaxPresses; ++k, ++presses) {
          push(pacer, every, key);
          milliseconds += every;
        }
        break;
      }
    }
    if (milliseconds > kScriptTimeLimitMilliseconds) break;
  }
}

// Ends an input that has run long enough; passes through runToEnd untouched.
struct TimeUp {};

// What the game state keeps at every moment: the slots the game never uses stay
// as the reset left them (drone slots from 10 on, high-score slots 0 and 11 on),
// and the starting values of a game are only ever lowered.
void checkState(const GameState& state) {
  for (int k = 10; k < kDroneSlotCount; ++k)
    FUZZ_CHECK(state.droneRow[k] == 0 && state.droneColumn[k] == 0);
  for (int k = 0; k < kHighScoreSlotCount; ++k) {
    if (k >= 1 && k <= 10) continue;
    FUZZ_CHECK(state.hiName[k].empty() && state.hiScore[k] == 0);
  }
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
    watch(now);
    decision.nextDeadline = std::min(decision.nextDeadline, now + kWatchInterval);
    return decision;
  }
  ProgramTicks idle(ProgramTicks now, IdleKind kind) override {
    watch(now);
    const ProgramTicks after = script_.idle(now, kind);
    watch(after);
    return after;
  }

 private:
  void watch(ProgramTicks now) {
    checkState(*state_);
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
  loadScript(run.script, data, size);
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
