#pragma once
// The text screen: 25 rows of 40 or 80 character cells, a cursor, the colours
// in force, and the rules by which printed items land: the pending wrap, the
// placement of an item that does not fit, line ends and scrolling on rows 24 and
// 25, print zones and tab columns. Also the text of a number.

#include <array>
#include <optional>

#include "console/random.h"
#include "console/text.h"
#include "platform/display.h"

namespace vorpax {

enum class PrintEnd { NewLine, Stay, NextZone };

// What line input asks the display to show while it waits for a key.
enum class EditCursor : std::uint8_t { None, Normal, Insert };

struct TextScreen {
  int width = 80;
  std::array<Cell, kScreenRows * kMaxColumns> cells{};  // row-major, width columns per row
  int cursorRow = 1;
  int cursorColumn = 1;  // 1..width + 1; width + 1 is a pending wrap
  int foreground = 7;    // 0..31; 16..31 blink
  int background = 0;    // 0..15
  int border = 0;        // 0..15
  std::uint8_t attribute = 0x07;
  bool cursorVisible = false;
  bool legendShown = false;
  bool colourTextMode = true;
  EditCursor editCursor = EditCursor::None;
};

// Cell at (row, column), both counted from 1.
Cell& cellAt(TextScreen& screen, int row, int column);
const Cell& cellAt(const TextScreen& screen, int row, int column);
// The codes of one row as a text (for tests and dumps).
Text rowText(const TextScreen& screen, int row);

// The view the display is given: cursor shown while visible or while line input waits.
ScreenView screenView(const TextScreen& screen);

void clearScreen(TextScreen& screen);
void setScreenMode(TextScreen& screen);  // colour text on: the only mode
void setWidth(TextScreen& screen, int columns);
void hideKeyLine(TextScreen& screen);
void showKeyLine(TextScreen& screen);
void setColour(TextScreen& screen, std::optional<int> foreground,
               std::optional<int> background = std::nullopt,
               std::optional<int> border = std::nullopt);
void locate(TextScreen& screen, std::optional<int> row, std::optional<int> column = std::nullopt,
            std::optional<int> visibility = std::nullopt);
// The same with the values given, as every step of play calls them: plain ints,
// since the accessors of std::optional are calls of their own where bounds are
// checked (the fuzzing build), and these run thousands of times a game.
void setColour(TextScreen& screen, int foreground);
void setColour(TextScreen& screen, int foreground, int background);
void locate(TextScreen& screen, int row, int column);

// The single path of a character code onto the screen (pending wrap, then write).
void putCode(TextScreen& screen, std::uint8_t code);
// A line end: column 1, then the next row or a scroll of rows 1 to 24.
void lineEnd(TextScreen& screen);

void printText(TextScreen& screen, const Text& text, PrintEnd ending = PrintEnd::NewLine);
void printNumber(TextScreen& screen, Single value, PrintEnd ending = PrintEnd::NewLine);
void tabTo(TextScreen& screen, int column);

// A sign place ("-" or a blank), then up to 7 significant digits.
Text formatNumber(Single value);

}  // namespace vorpax
