#include "terminal/terminal_render.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "pc/palette.h"

namespace vorpax {
namespace {

// ANSI colours number red as bit 0, the PC blue: swap the two bits.
constexpr std::array<int, 8> kAnsiOfPc = {0, 4, 2, 6, 1, 5, 3, 7};

// Beyond this many rows down, CR LF runs lose to an absolute move anyway.
constexpr int kMaxLineFeeds = 4;

int digitCount(int n) {
  int count = 1;
  while (n >= 10) {
    n /= 10;
    ++count;
  }
  return count;
}

void appendNumber(std::string& out, int n) {
  char digits[12];
  int length = 0;
  do {
    digits[length++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  while (length > 0)
    out += digits[--length];
}

ShownCell shownCell(Cell cell, bool blinkVisible) {
  ShownCell shown;
  shown.code = cell.code;
  shown.background = static_cast<std::uint8_t>((cell.attribute >> 4) & 0x07);
  const bool hidden = (cell.attribute & 0x80) != 0 && !blinkVisible;
  if (isBlankGlyph(cell.code)) {
    shown.foreground = kAnyForeground;
  } else {
    shown.foreground = hidden ? shown.background : static_cast<std::uint8_t>(cell.attribute & 0x0F);
  }
  return shown;
}

// Whether a cell can be written with the SGR in force as it is.
bool inForce(const ShownCell& cell, const RendererState& s) {
  return cell.background == s.background &&
         (cell.foreground == kAnyForeground || cell.foreground == s.foreground);
}

// --- Text ------------------------------------------------------------------------

// xterm with a TrueType font draws a run of text (no control or escape between
// its characters) at once, clipped to the run's cells but not to each glyph's:
// a glyph wider than its cell (U+25A0, box drawing, even 'R') draws into the
// cells beside it that are in the same run. Next to another glyph that ink is
// how text looks anyway; in a blank it stays as a mark until the cell is drawn
// again, and the renderer, which knows the blank is there, never would.
// So a blank and a glyph beside it are never printed in one run.
// ECH of the cell under the cursor, which the next glyph overwrites: it ends
// the run without moving the cursor.
constexpr std::string_view kRunBreak = "\x1b[X";

bool runContinues(const std::string& out, const RendererState& s) {
  return s.runEndsBlank && s.runEnd == out.size();
}

// Prints the cell's glyph at the cursor, first ending the run of text when the
// glyph and the last cell of the run are one blank, one not.
void printCell(std::string& out, RendererState& s, std::uint8_t code) {
  const bool blank = isBlankGlyph(code);
  if (runContinues(out, s) && *s.runEndsBlank != blank) out += kRunBreak;
  out += cp437Utf8(code);
  ++s.cursorColumn;
  s.runEndsBlank = blank;
  s.runEnd = out.size();
}

// --- Colours -----------------------------------------------------------------

void appendColour(std::string& out, const TerminalCaps& caps, int colour, bool foreground) {
  if (caps.trueColour) {
    const Rgb& rgb = kPcColours[colour];
    out += foreground ? "38;2;" : "48;2;";
    appendNumber(out, rgb.red);
    out += ';';
    appendNumber(out, rgb.green);
    out += ';';
    appendNumber(out, rgb.blue);
  } else if (foreground) {
    appendNumber(out, (colour < 8 ? 30 : 90) + kAnsiOfPc[colour & 7]);
  } else {
    appendNumber(out, 40 + kAnsiOfPc[colour & 7]);
  }
}

// One SGR for whatever of the two colours differs from what is in force.
void setColours(std::string& out, RendererState& s, const TerminalCaps& caps, int fg, int bg) {
  const bool newFg = fg != s.foreground;
  const bool newBg = bg != s.background;
  if (!newFg && !newBg) return;
  out += "\x1b[";
  if (newFg) appendColour(out, caps, fg, true);
  if (newFg && newBg) out += ';';
  if (newBg) appendColour(out, caps, bg, false);
  out += 'm';
  s.foreground = fg;
  s.background = bg;
}

// --- Cursor moves --------------------------------------------------------------

int absoluteMoveCost(int row, int column) {
  return column == 1 ? 3 + digitCount(row) : 4 + digitCount(row) + digitCount(column);
}
int forwardCost(int n) {
  return n == 1 ? 3 : 3 + digitCount(n);
}
int toColumnFromLeftCost(int column) {
  return column == 1 ? 0 : forwardCost(column - 1);
}

void appendAbsoluteMove(std::string& out, int row, int column) {
  out += "\x1b[";
  appendNumber(out, row);
  if (column != 1) {
    out += ';';
    appendNumber(out, column);
  }
  out += 'H';
}

void appendForward(std::string& out, int n) {
  out += "\x1b[";
  if (n != 1) appendNumber(out, n);
  out += 'C';
}

void appendToColumnFromLeft(std::string& out, int column) {
  if (column > 1) appendForward(out, column - 1);
}

// Bytes needed to step over the cells between the cursor and `column` on the
// cursor's row by writing them again, or -1 when that is not possible or not
// below `limit`: every cell must be on the screen and already in the colours
// in force. Such cells come before the target in drawing order, so the state
// holds what they show and rewriting them changes nothing on the terminal.
// Nor may they put a blank and a glyph side by side in one run of text, with
// the run before them or with the cell printed next (`nextBlank`, when one is
// printed with the colours in force): a move costs no more than a break.
int rewriteCost(const std::string& out, const RendererState& s, int column, int limit,
                std::optional<bool> nextBlank) {
  const int screenRow = s.cursorRow - s.originRow - 1;
  if (screenRow < 0 || screenRow >= kScreenRows) return -1;
  const bool inRun = runContinues(out, s);
  bool lastBlank = inRun && *s.runEndsBlank;  // the last cell of the run, once there is one
  int cost = 0;
  for (int c = s.cursorColumn; c < column; ++c) {
    const int screenColumn = c - s.originColumn - 1;
    if (screenColumn < 0 || screenColumn >= s.width) return -1;
    const ShownCell& cell = s.cells[screenRow * s.width + screenColumn];
    if (!inForce(cell, s)) return -1;
    const bool blank = isBlankGlyph(cell.code);
    if ((inRun || c > s.cursorColumn) && lastBlank != blank) return -1;
    lastBlank = blank;
    cost += static_cast<int>(cp437Utf8(cell.code).size());
    if (cost >= limit) return -1;
  }
  const bool anyCell = inRun || column > s.cursorColumn;
  if (nextBlank && anyCell && lastBlank != *nextBlank) return -1;
  return cost;
}

enum class Move { Absolute, Forward, Rewrite, CarriageReturn, LineFeeds };

// Puts the terminal cursor at (row, column) with the fewest bytes. `nextBlank`:
// whether the cell printed there next is blank, when it is printed with the
// colours in force.
void moveTo(std::string& out, RendererState& s, int row, int column,
            std::optional<bool> nextBlank = std::nullopt) {
  if (s.cursorRow == row && s.cursorColumn == column) return;
  Move move = Move::Absolute;
  int best = absoluteMoveCost(row, column);
  auto consider = [&](Move candidate, int cost) {
    if (cost >= 0 && cost < best) {
      move = candidate;
      best = cost;
    }
  };
  if (s.cursorRow > 0 && s.cursorColumn > 0) {
    // After a glyph in the last column (pending wrap) the cursor column is past
    // every target, so only CR, CR LF or an absolute move can follow.
    if (row == s.cursorRow && column > s.cursorColumn) {
      consider(Move::Forward, forwardCost(column - s.cursorColumn));
      if (s.picture == ShownPicture::Screen) {
        consider(Move::Rewrite, rewriteCost(out, s, column, best, nextBlank));
      }
    } else if (row == s.cursorRow && column < s.cursorColumn) {
      consider(Move::CarriageReturn, 1 + toColumnFromLeftCost(column));
    } else if (row > s.cursorRow && row - s.cursorRow <= kMaxLineFeeds) {
      // Always CR LF, never a bare LF: correct whether or not the tty turns LF into CR LF.
      consider(Move::LineFeeds, 2 * (row - s.cursorRow) + toColumnFromLeftCost(column));
    }
  }
  switch (move) {
    case Move::Absolute:
      appendAbsoluteMove(out, row, column);
      break;
    case Move::Forward:
      appendForward(out, column - s.cursorColumn);
      break;
    case Move::Rewrite: {
      const int screenRow = s.cursorRow - s.originRow - 1;
      while (s.cursorColumn < column)
        printCell(out, s,
                  s.cells[screenRow * s.width + (s.cursorColumn - s.originColumn - 1)].code);
      break;
    }
    case Move::CarriageReturn:
      out += '\r';
      appendToColumnFromLeft(out, column);
      break;
    case Move::LineFeeds:
      for (int r = s.cursorRow; r < row; ++r)
        out += "\r\n";
      appendToColumnFromLeft(out, column);
      break;
  }
  s.cursorRow = row;
  s.cursorColumn = column;
}

// --- Pictures --------------------------------------------------------------------

void setCursorVisible(std::string& out, RendererState& s, bool visible) {
  if (s.cursorVisible == visible) return;
  out += visible ? kCursorShow : kCursorHide;
  s.cursorVisible = visible;
}

// Resets SGR first so that the clear uses the terminal's own background.
void clearTerminal(std::string& out, RendererState& s, ShownPicture picture, int width, int rows,
                   int columns) {
  out += kSgrReset;
  out += "\x1b[2J";
  s.picture = picture;
  s.width = width;
  s.terminalRows = rows;
  s.terminalColumns = columns;
  s.foreground = kTerminalDefaultColour;
  s.background = kTerminalDefaultColour;
  s.cursorRow = 0;  // a resize may have moved it anywhere
  s.cursorColumn = 0;
}

}  // namespace

std::string noticeText(int screenWidth, int terminalRows, int terminalColumns) {
  return "vorpax is paused. Please enlarge the terminal to at least " +
         std::to_string(screenWidth) + " x " + std::to_string(kFewestRows) + " (now " +
         std::to_string(terminalColumns) + " x " + std::to_string(terminalRows) + ").";
}

namespace {

// A size ("80 x 23") stays on one line of the notice: its blanks do not break.
bool breaksLine(const std::string& text, std::size_t blank) {
  return !(blank > 0 && text[blank - 1] == 'x') &&
         !(blank + 1 < text.size() && text[blank + 1] == 'x' && blank + 2 < text.size() &&
           text[blank + 2] == ' ');
}

// The notice's words, greedily filled into lines of at most `columns`.
std::vector<std::string> noticeLines(int width, int rows, int columns) {
  const std::string text = noticeText(width, rows, columns);
  std::vector<std::string> lines;
  if (columns < 1) return lines;
  const auto limit = static_cast<std::size_t>(columns);
  std::string line;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(' ', start);
    while (end != std::string::npos && !breaksLine(text, end))
      end = text.find(' ', end + 1);
    if (end == std::string::npos) end = text.size();
    std::string word = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.size() + 1 + word.size() <= limit) {
      line += ' ' + word;
      continue;
    }
    if (!line.empty()) lines.push_back(line);
    while (word.size() > limit) {  // a word wider than the terminal is cut
      lines.push_back(word.substr(0, limit));
      word.erase(0, limit);
    }
    line = word;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

void renderNotice(std::string& out, RendererState& s, int width, int rows, int columns) {
  const bool shown = s.picture == ShownPicture::Notice && s.width == width &&
                     s.terminalRows == rows && s.terminalColumns == columns;
  if (!shown) {
    clearTerminal(out, s, ShownPicture::Notice, width, rows, columns);
    std::vector<std::string> lines = noticeLines(width, rows, columns);
    const int count = std::min(static_cast<int>(lines.size()), std::max(rows, 0));
    const int top = (rows - count) / 2;
    for (int i = 0; i < count; ++i) {
      const std::string& line = lines[i];
      appendAbsoluteMove(out, top + i + 1, (columns - static_cast<int>(line.size())) / 2 + 1);
      // The blanks between words are the cleared terminal's: stepped over, so
      // that each word is a run of text of its own (see printCell).
      for (std::size_t at = 0; at < line.size();) {
        const std::size_t gap = std::min(line.find(' ', at), line.size());
        out.append(line, at, gap - at);
        at = std::min(line.find_first_not_of(' ', gap), line.size());
        if (at < line.size()) appendForward(out, static_cast<int>(at - gap));
      }
    }
  }
  setCursorVisible(out, s, false);
}

void renderScreen(std::string& out, RendererState& s, const ScreenView& view,
                  const TerminalCaps& caps, int rows, int columns, bool blinkVisible,
                  int firstRow) {
  const int width = view.width;
  const int shownRows = std::min(rows, kScreenRows);
  firstRow = std::clamp(firstRow, 1, kScreenRows - shownRows + 1);
  // Other rows shown: redrawn whole, as after a resize (it happens only when
  // the content outgrows the rows shown).
  const bool full = s.picture != ShownPicture::Screen || s.width != width ||
                    s.terminalRows != rows || s.terminalColumns != columns ||
                    s.firstRow != firstRow;
  if (full) {
    clearTerminal(out, s, ShownPicture::Screen, width, rows, columns);
    s.firstRow = firstRow;
    s.originRow = (rows - shownRows) / 2 - (firstRow - 1);
    s.originColumn = (columns - width) / 2;
    out.reserve(static_cast<std::size_t>(shownRows * width) * 2 + 256);
  }
  // Without synchronized output the cursor would be seen jumping over the cells.
  const bool hideWhileDrawing = !caps.synchronizedOutput;
  const bool samePhase = s.drawnBlinkVisible == blinkVisible;
  static_assert(sizeof(Cell) == 2, "cells are compared as bytes");
  for (int row = firstRow - 1; row < firstRow - 1 + shownRows; ++row) {
    const Cell* viewRow = view.cells.data() + row * width;
    Cell* drawnRow = s.drawnView.data() + row * width;
    const std::size_t rowBytes = static_cast<std::size_t>(width) * sizeof(Cell);
    if (!full && samePhase && std::memcmp(viewRow, drawnRow, rowBytes) == 0) continue;
    std::memcpy(drawnRow, viewRow, rowBytes);
    for (int column = 0; column < width; ++column) {
      const int index = row * width + column;
      const ShownCell want = shownCell(view.cells[index], blinkVisible);
      ShownCell& have = s.cells[index];
      if (!full && want == have) continue;
      if (hideWhileDrawing) setCursorVisible(out, s, false);
      const int terminalRow = s.originRow + row + 1;
      const int terminalColumn = s.originColumn + column + 1;
      if (s.cursorRow != terminalRow || s.cursorColumn != terminalColumn) {
        moveTo(out, s, terminalRow, terminalColumn,
               inForce(want, s) ? std::optional<bool>(isBlankGlyph(want.code)) : std::nullopt);
      }
      const bool anyForeground = want.foreground == kAnyForeground;
      setColours(out, s, caps, anyForeground ? s.foreground : want.foreground, want.background);
      printCell(out, s, want.code);
      have = want;
    }
  }
  s.drawnBlinkVisible = blinkVisible;
  if (!view.cursorShown) {
    setCursorVisible(out, s, false);
    return;
  }
  const int cursorRow = std::clamp(view.cursorRow, 1, kScreenRows);
  const int cursorColumn = std::clamp(view.cursorColumn, 1, width);
  if (cursorRow < firstRow || cursorRow >= firstRow + shownRows) {
    setCursorVisible(out, s, false);  // its row is not shown
    return;
  }
  moveTo(out, s, s.originRow + cursorRow, s.originColumn + cursorColumn);
  if (s.cursorShape != view.cursorShape) {
    // The PC's cursors: Normal is the bottom scan line, Insert the lower half.
    out += view.cursorShape == CursorShape::Normal ? "\x1b[3 q" : "\x1b[1 q";
    s.cursorShape = view.cursorShape;
  }
  setCursorVisible(out, s, true);
}

}  // namespace

int firstShownRow(const ScreenView& view, int terminalRows, int previousFirstRow) {
  if (terminalRows >= kScreenRows) return 1;
  const int shown = std::max(terminalRows, 1);
  const int lastFirst = kScreenRows - shown + 1;
  // The rows with content, and the cursor's: from `top` to `bottom`.
  const int cursorRow = std::clamp(view.cursorRow, 1, kScreenRows);
  int top = cursorRow;
  int bottom = cursorRow;
  const auto width = static_cast<std::size_t>(view.width);
  for (int row = 1; row <= kScreenRows; ++row) {
    const std::size_t begin = static_cast<std::size_t>(row - 1) * width;
    if (begin + width > view.cells.size()) break;
    for (std::size_t i = begin; i < begin + width; ++i) {
      const Cell cell = view.cells[i];
      if (!isBlankGlyph(cell.code) || (cell.attribute & 0x70) != 0) {
        top = std::min(top, row);
        bottom = std::max(bottom, row);
        break;
      }
    }
  }
  if (bottom - top + 1 <= shown) {
    // Every first row from bottom - shown + 1 to top shows it all: the previous
    // one if it is among them, else the nearest of them.
    const int previous = std::clamp(previousFirstRow, 1, lastFirst);
    return std::clamp(previous, std::max(bottom - shown + 1, 1), std::min(top, lastFirst));
  }
  // Around the cursor's row, within the content: half of the other rows above
  // it, the odd one below.
  const int first = cursorRow - (shown - 1) / 2;
  return std::clamp(first, top, bottom - shown + 1);
}

std::string renderFrame(RendererState& state, const ScreenView& view, const TerminalCaps& caps,
                        int terminalRows, int terminalColumns, bool blinkVisible, int firstRow) {
  std::string out;
  state.runEnd = 0;  // the last frame's run goes on at the start of this one
  if (caps.synchronizedOutput) out += kSynchronizedOutputBegin;
  const std::size_t bracket = out.size();
  if (terminalTooSmall(view.width, terminalRows, terminalColumns)) {
    renderNotice(out, state, view.width, terminalRows, terminalColumns);
  } else {
    renderScreen(out, state, view, caps, terminalRows, terminalColumns, blinkVisible, firstRow);
  }
  if (out.size() == bracket) return {};
  if (caps.synchronizedOutput) out += kSynchronizedOutputEnd;
  if (state.runEnd != out.size()) state.runEndsBlank.reset();
  return out;
}

}  // namespace vorpax
