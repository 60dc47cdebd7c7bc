#include "console/line_input.h"

#include <vector>

#include "console/fatal_error.h"
#include "console/program_control.h"
#include "console/sound.h"

namespace vorpax {

namespace {

constexpr int kScrollRows = 24;  // rows 1 to 24 scroll; row 25 never does
constexpr std::uint8_t kBlank = 32;

// Where the line stands on the screen. It starts where the prompt's "? " ended
// (column width + 1 when that filled its row: the line then begins on the next
// row) and runs on like printed text. rows holds the screen row of each row of
// the line made so far, from the start's row on; a scroll moves them up, and a
// line shortened by editing keeps its rows, so it never scrolls twice.
struct LinePlace {
  int startColumn = 1;
  std::vector<int> rows;
};

struct LineCell {
  std::size_t row = 0;  // index into LinePlace::rows
  int column = 1;
};

LineCell cellOf(const TextScreen& screen, const LinePlace& place, std::size_t position) {
  const std::size_t index = static_cast<std::size_t>(place.startColumn - 1) + position;
  const auto width = static_cast<std::size_t>(screen.width);
  return {index / width, static_cast<int>(index % width) + 1};
}

// Puts one code of the line at its position through the character path. The
// first code on a new row goes there by a wrap, which scrolls on row 24 or 25.
void putAt(TextScreen& screen, LinePlace& place, std::size_t position, std::uint8_t code) {
  const LineCell cell = cellOf(screen, place, position);
  if (cell.row < place.rows.size()) {
    screen.cursorRow = place.rows[cell.row];
    screen.cursorColumn = cell.column;
    putCode(screen, code);
    return;
  }
  screen.cursorRow = place.rows.back();
  screen.cursorColumn = screen.width + 1;
  const bool scrolls = screen.cursorRow >= kScrollRows;
  putCode(screen, code);
  if (scrolls) {
    for (int& row : place.rows) {
      if (row <= kScrollRows) --row;
    }
  }
  place.rows.push_back(screen.cursorRow);
}

// The text cursor at a position of the line. Behind a last character in the last
// column it is the pending wrap, as after printing the line, whether or not the
// line once reached the next row.
void placeCursor(TextScreen& screen, const LinePlace& place, const LineEditor& editor) {
  const LineCell cell = cellOf(screen, place, editor.cursor);
  const bool pendingWrap =
      cell.column == 1 && cell.row > 0 && editor.cursor == editor.characters.size();
  if (pendingWrap) {
    screen.cursorRow = place.rows[cell.row - 1];
    screen.cursorColumn = screen.width + 1;
  } else {
    screen.cursorRow = place.rows[cell.row];
    screen.cursorColumn = cell.column;
  }
}

// Shows the line again from the changed position to its end, and blanks over the
// cells of characters that were removed.
void showChange(TextScreen& screen, LinePlace& place, const Text& line, std::size_t from,
                std::size_t oldLength) {
  for (std::size_t p = from; p < line.size(); ++p)
    putAt(screen, place, p, static_cast<std::uint8_t>(line[p]));
  for (std::size_t p = line.size(); p < oldLength; ++p)
    putAt(screen, place, p, kBlank);
}

// The next key, with the editing cursor shown while the editor waits for it.
QueuedKey nextEditKey(Console& console, bool insertMode) {
  struct HiddenAfter {
    TextScreen& screen;
    ~HiddenAfter() { screen.editCursor = EditCursor::None; }
  } hiddenAfter{console.screen};
  console.screen.editCursor = insertMode ? EditCursor::Insert : EditCursor::Normal;
  return nextKey(console, IdleKind::LineInput);
}

// Ctrl-C or Ctrl-Break, with the text cursor already behind the line.
[[noreturn]] void breakAtQuestion(Console& console) {
  clearKeyQueue(console.keyboard);
  printText(console.screen, "*Break*", PrintEnd::Stay);
  breakEnd(console);
}

// Prints the prompt and "? ", lets the player edit one line and returns it after
// Enter, with the line end made from the row of the editing cursor.
Text readLine(Console& console, const Text& prompt) {
  TextScreen& screen = console.screen;
  // Code by code: unlike a printed item, a prompt that does not fit wraps.
  for (char code : prompt)
    putCode(screen, static_cast<std::uint8_t>(code));
  putCode(screen, '?');
  putCode(screen, ' ');

  LinePlace place{screen.cursorColumn, {screen.cursorRow}};
  LineEditor editor;
  for (;;) {
    const QueuedKey key = nextEditKey(console, editor.insertMode);
    const std::size_t oldLength = editor.characters.size();
    const EditStep step = applyKey(editor, key);
    if (step.changedFrom)
      showChange(screen, place, editor.characters, *step.changedFrom, oldLength);
    placeCursor(screen, place, editor);
    switch (step.outcome) {
      case EditOutcome::Continue:
        break;
      case EditOutcome::Beep:
        beep(console);
        break;
      case EditOutcome::ToggleLegend:
        if (screen.legendShown) {
          hideKeyLine(screen);
        } else {
          showKeyLine(screen);
        }
        break;
      case EditOutcome::Finish:
        lineEnd(screen);
        return editor.characters;
      case EditOutcome::Break:
        breakAtQuestion(console);
    }
  }
}

// The refusal: an empty row after the answer, "Redo from start", and the
// question again on the row after it.
void redoFromStart(TextScreen& screen) {
  lineEnd(screen);
  printText(screen, "Redo from start", PrintEnd::NewLine);
}

}  // namespace

Text inputLine(Console& console, const Text& prompt) {
  for (;;) {
    if (std::optional<Text> answer = parseTextAnswer(readLine(console, prompt))) return *answer;
    redoFromStart(console.screen);
  }
}

Single inputNumber(Console& console, const Text& prompt) {
  for (;;) {
    const NumberAnswer answer = parseNumberAnswer(readLine(console, prompt));
    switch (answer.outcome) {
      case NumberAnswer::Outcome::Accepted:
        return answer.value;
      case NumberAnswer::Outcome::Refused:
        break;
      case NumberAnswer::Outcome::Overflow:
        lineEnd(console.screen);
        printText(console.screen, Text(error::kOverflow), PrintEnd::Stay);
        break;
      case NumberAnswer::Outcome::TypeMismatch:
        lineEnd(console.screen);
        printText(console.screen, Text(error::kTypeMismatch), PrintEnd::Stay);
        break;
    }
    redoFromStart(console.screen);
  }
}

}  // namespace vorpax
