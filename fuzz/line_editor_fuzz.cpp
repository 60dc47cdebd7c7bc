// Fuzz target: the line editor on arbitrary key sequences, alone (applyKey) and
// as line input on a headless console (inputLine, inputNumber).
//
// Input: four setup bytes, then keys.
//   byte 0: bit 0 an 80-column screen (else 40), bit 1 a number question (else
//           text), bit 2 the function-key legend shown, bit 3 the keys typed
//           ahead into the key queue (else one by one whenever line input waits)
//   byte 1: the cursor's row (1 + b % 25); byte 2: its column (1 + b % (width + 1),
//           width + 1 being a pending wrap); byte 3: the prompt's length (b % 100)
//   then each key: 0xFE k is the key without a character whose key code is k,
//           0xFF c is the character c, any other byte b is the character b.
// An Enter follows the keys. Line input must end as the pure editor and the
// parsers say it does: with their answer, with the break (RunEnd), or waiting
// for more keys than there are (KeysExhausted); and while it waits for a key,
// the screen must show the line as the pure editor has it.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <variant>
#include <vector>

#include "console/line_editor.h"
#include "console/line_input.h"
#include "console/program_control.h"
#include "fuzz_check.h"
#include "fuzz_console.h"
#include "pc/key_codes.h"

namespace vorpax {
namespace {

struct Setup {
  int width = 40;
  bool numberQuestion = false;
  bool legendShown = false;
  bool typeAhead = false;
  int row = 1;
  int column = 1;
  Text prompt;
};

constexpr std::size_t kSetupBytes = 4;
constexpr std::size_t kMaxKeys = 2000;  // keeps one input cheap

Setup setupOf(const std::uint8_t* data) {
  Setup setup;
  setup.width = (data[0] & 1) ? 80 : 40;
  setup.numberQuestion = (data[0] & 2) != 0;
  setup.legendShown = (data[0] & 4) != 0;
  setup.typeAhead = (data[0] & 8) != 0;
  setup.row = 1 + data[1] % kScreenRows;
  setup.column = 1 + data[2] % (setup.width + 1);
  for (int i = 0; i < data[3] % 100; ++i)
    setup.prompt.push_back(static_cast<char>('A' + i % 26));
  return setup;
}

KeyEvent keyEventOf(std::uint8_t byte, const std::uint8_t* next, const std::uint8_t* end,
                    std::size_t& used) {
  used = 1;
  if ((byte == 0xFE || byte == 0xFF) && next != end) {
    used = 2;
    if (byte == 0xFE) return functionKey(*next);
    byte = *next;
  }
  return characterKey(0x1E, byte);
}

// The key the key queue holds for a key-down event, as the keyboard makes it.
QueuedKey queuedKeyOf(const KeyEvent& event) {
  return {event.hasCharacter ? event.character : std::uint8_t{0},
          event.hasCharacter ? event.scanCode : event.keyCode, event.hasCharacter};
}

// One key through the pure editor, with what every step keeps.
EditStep checkedStep(LineEditor& editor, const QueuedKey& key) {
  const LineEditor before = editor;
  const EditStep step = applyKey(editor, key);
  const Text& line = editor.characters;
  FUZZ_CHECK(line.size() <= kMaxLineLength);
  FUZZ_CHECK(editor.cursor <= line.size());
  if (step.changedFrom) {
    // The screen shows the line again from there: nothing before it may differ.
    const std::size_t from = *step.changedFrom;
    FUZZ_CHECK(from <= std::min(before.characters.size(), line.size()));
    FUZZ_CHECK(before.characters.compare(0, from, line, 0, from) == 0);
  } else {
    FUZZ_CHECK(line == before.characters);
  }
  switch (step.outcome) {
    case EditOutcome::Beep:
      // A refused key puts nothing in; cursor right at the end of a full line has
      // still left insert mode before it was refused.
      FUZZ_CHECK(line == before.characters && editor.cursor == before.cursor);
      FUZZ_CHECK(editor.insertMode == before.insertMode || !editor.insertMode);
      break;
    case EditOutcome::ToggleLegend:
      FUZZ_CHECK(line == before.characters && editor.cursor == before.cursor);
      FUZZ_CHECK(editor.insertMode == before.insertMode);
      break;
    case EditOutcome::Finish:
      FUZZ_CHECK(line == before.characters && editor.cursor == before.cursor);
      FUZZ_CHECK(!editor.insertMode);
      break;
    case EditOutcome::Break:
      FUZZ_CHECK(line == before.characters && editor.cursor == line.size());
      FUZZ_CHECK(!editor.insertMode);
      break;
    case EditOutcome::Continue:
      if (key.hasCharacter && key.character >= 32) {
        FUZZ_CHECK(editor.cursor == before.cursor + 1);
        FUZZ_CHECK(codeAt(line, before.cursor) == key.character);
      }
      break;
  }
  return step;
}

struct BreakEnd {};
struct OutOfKeys {};
using Ending = std::variant<Text, Single, BreakEnd, OutOfKeys>;

bool sameEnding(const Ending& a, const Ending& b) {
  if (a.index() != b.index()) return false;
  if (const auto* x = std::get_if<Single>(&a)) {
    const Single y = std::get<Single>(b);
    return *x == y && std::signbit(*x) == std::signbit(y);
  }
  if (const auto* x = std::get_if<Text>(&a)) return *x == std::get<Text>(b);
  return true;
}

// The line being edited after some keys, and the longest it has been.
struct EditState {
  LineEditor editor;
  std::size_t longest = 0;
};

// How line input must end on these keys: lines are edited by the pure editor
// and judged by the parsers until one is accepted. states[k] is the line after
// k keys.
Ending expectedEnding(const std::vector<QueuedKey>& keys, bool numberQuestion,
                      std::vector<EditState>& states) {
  EditState state;
  states.push_back(state);
  for (const QueuedKey& key : keys) {
    const EditStep step = checkedStep(state.editor, key);
    state.longest = std::max(state.longest, state.editor.characters.size());
    if (step.outcome == EditOutcome::Break) return BreakEnd{};
    if (step.outcome == EditOutcome::Finish) {
      if (numberQuestion) {
        const NumberAnswer answer = parseNumberAnswer(state.editor.characters);
        if (answer.outcome == NumberAnswer::Outcome::Accepted) return answer.value;
      } else if (auto answer = parseTextAnswer(state.editor.characters)) {
        return *answer;
      }
      state = EditState{};  // "Redo from start": a new line
    }
    states.push_back(state);
  }
  return OutOfKeys{};
}

// While the editor waits for a key, the cursor's row shows the line around the
// cursor: its characters, and blanks where characters were removed. Row 25 is
// left out: showing or hiding the legend redraws it.
void checkLineShown(const TextScreen& screen, const EditState& state) {
  if (screen.editCursor == EditCursor::None || screen.cursorRow == kScreenRows) return;
  const Text& line = state.editor.characters;
  for (int column = 1; column <= screen.width; ++column) {
    const std::ptrdiff_t offset = column - screen.cursorColumn;
    const std::ptrdiff_t position = static_cast<std::ptrdiff_t>(state.editor.cursor) + offset;
    if (position < 0) continue;  // the prompt
    const auto p = static_cast<std::size_t>(position);
    const unsigned code = cellAt(screen, screen.cursorRow, column).code;
    if (p < line.size()) {
      FUZZ_CHECK(code == codeAt(line, p));
    } else if (p < state.longest) {
      FUZZ_CHECK(code == ' ');
    }
  }
}

Ending runLineInput(fuzz::FuzzConsole& run, const Setup& setup,
                    const std::vector<KeyEvent>& events) {
  TextScreen& screen = run.console.screen;
  setWidth(screen, setup.width);
  if (setup.legendShown) showKeyLine(screen);
  clearScreen(screen);
  screen.cursorRow = setup.row;
  screen.cursorColumn = setup.column;
  for (const KeyEvent& event : events) {
    if (setup.typeAhead) {
      run.console.keyboard.keyDown(event);
    } else {
      run.pacer.pressWhenIdle(event);
    }
  }
  try {
    if (setup.numberQuestion) return inputNumber(run.console, setup.prompt);
    return inputLine(run.console, setup.prompt);
  } catch (const RunEnd& end) {
    FUZZ_CHECK(end.exitCode == kExitOrdinary && end.pause);
    return BreakEnd{};
  } catch (const KeysExhausted&) {
    return OutOfKeys{};
  }
}

}  // namespace
}  // namespace vorpax

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vorpax;
  if (size < kSetupBytes) return 0;
  const Setup setup = setupOf(data);

  std::vector<KeyEvent> events;
  const std::uint8_t* end = data + size;
  for (const std::uint8_t* p = data + kSetupBytes; p != end && events.size() < kMaxKeys;) {
    std::size_t used = 0;
    events.push_back(keyEventOf(*p, p + 1, end, used));
    p += used;
  }
  events.push_back(characterKey(makeCode::kEnter, 13));

  // Typed ahead, the key queue keeps the first kKeyQueueCapacity keys only.
  const std::size_t delivered =
      setup.typeAhead ? std::min(events.size(), kKeyQueueCapacity) : events.size();
  std::vector<QueuedKey> keys;
  for (std::size_t i = 0; i < delivered; ++i)
    keys.push_back(queuedKeyOf(events[i]));
  std::vector<EditState> states;
  const Ending expected = expectedEnding(keys, setup.numberQuestion, states);

  fuzz::FuzzConsole run;
  if (!setup.typeAhead) {
    // Delivered one by one, every key is taken before the next wait.
    run.display.onPresent = [&] {
      FUZZ_CHECK(run.pacer.keysDelivered() < states.size());
      checkLineShown(run.console.screen, states[run.pacer.keysDelivered()]);
    };
  }
  const Ending ending = runLineInput(run, setup, events);
  FUZZ_CHECK(sameEnding(ending, expected));
  if (const auto* text = std::get_if<Text>(&ending)) FUZZ_CHECK(text->size() <= kMaxLineLength);
  fuzz::checkScreen(run.console.screen);
  return 0;
}
