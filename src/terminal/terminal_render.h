#pragma once
// Turns the text screen into the bytes a modern terminal needs to show it:
// code-page-437 glyphs as UTF-8, PC colours as SGR, blink emulated, the screen
// centred, and only what changed since the last frame. No I/O happens here; the
// terminal frontend writes the returned bytes.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "pc/cp437.h"
#include "platform/display.h"

namespace vorpax {

struct TerminalCaps {
  bool trueColour = false;          // CSI 38;2 / 48;2 colours, else the 16 ANSI colours
  bool synchronizedOutput = false;  // mode 2026: frames appear at once
};

// A blank glyph (codes 0, 32 and 255) shows no foreground, so it is written in
// whatever foreground is in force and its own is not compared.
inline constexpr std::uint8_t kAnyForeground = 0xFF;

// A cell as the terminal shows it: the glyph and its colours after blink
// emulation (a blinking cell in its hidden phase has foreground == background).
struct ShownCell {
  std::uint8_t code = 0;
  std::uint8_t foreground = 0;  // PC colour 0..15, or kAnyForeground for a blank glyph
  std::uint8_t background = 0;  // PC colour 0..7
  friend bool operator==(const ShownCell&, const ShownCell&) = default;
};

enum class ShownPicture : std::uint8_t {
  Unknown,  // nothing known: the next frame clears and draws everything
  Screen,   // the text screen, centred
  Notice,   // the terminal is too small: the notice asking for a larger one
};

// The SGR colour after a reset: the terminal's own default.
inline constexpr int kTerminalDefaultColour = -1;

// What the terminal currently shows, so that a frame writes only what differs.
// A fresh (value-initialised) state makes the next frame a full redraw.
struct RendererState {
  ShownPicture picture = ShownPicture::Unknown;
  int width = 0;  // screen width drawn (40 or 80)
  int terminalRows = 0;
  int terminalColumns = 0;
  int firstRow = 1;  // the first screen row shown
  // Terminal rows above screen row 1: negative when rows above the first shown
  // are cut off.
  int originRow = 0;
  int originColumn = 0;  // terminal columns left of screen column 1
  std::array<ShownCell, kScreenRows * kMaxColumns> cells{};  // row by row, `width` a row
  // The view's cells and blink phase as last drawn: a row equal to its copy in
  // the same phase is skipped without looking at its cells one by one.
  std::array<Cell, kScreenRows * kMaxColumns> drawnView{};
  bool drawnBlinkVisible = true;

  int foreground = kTerminalDefaultColour;  // SGR in force: PC colour or the default
  int background = kTerminalDefaultColour;

  // Terminal cursor, 1-based; 0 when unknown. A column of terminalColumns + 1
  // is the pending-wrap state after a glyph was written into the last column.
  int cursorRow = 0;
  int cursorColumn = 0;
  std::optional<bool> cursorVisible;  // empty: unknown
  std::optional<CursorShape> cursorShape;

  // The run of text last sent: whether its last cell is blank, and where it
  // ends in the frame being made (the frame's size then). Empty when an escape
  // or a control came after it. A cell printed right after it, with nothing
  // between, joins the run, in this frame or the next (a terminal may read
  // both at once).
  std::optional<bool> runEndsBlank;
  std::size_t runEnd = 0;
};

// A terminal with fewer rows than this (or fewer columns than the screen's
// width) shows the notice asking for a larger one. No screen of the game fills
// all 25 rows, so 23 show everything that matters on each.
inline constexpr int kFewestRows = 23;

// The notice's text: what size is needed, the terminal's size, what to do.
std::string noticeText(int screenWidth, int terminalRows, int terminalColumns);

// Whether the terminal is too small for the screen: the notice shows instead.
constexpr bool terminalTooSmall(int screenWidth, int terminalRows, int terminalColumns) {
  return terminalRows < kFewestRows || terminalColumns < screenWidth;
}

// The screen rows a terminal with fewer than 25 rows shows: the first row
// (1-based) of the min(terminalRows, 25) consecutive rows shown. They hold every
// row with content (a glyph other than a blank, or a background other than
// black) and the cursor's row, shown or hidden. The previous first row is kept
// while its rows still hold all of that (so that play never jumps); otherwise
// the rows move as little as they must. When the content does not fit, the
// cursor's row and the rows nearest it are kept, a row below before a row
// above at equal distance. A terminal of 25 rows or more shows all, from row 1.
int firstShownRow(const ScreenView& view, int terminalRows, int previousFirstRow);

// The bytes of one frame for a terminal of the given size; empty when the
// terminal already shows exactly this. `view.cells` holds kScreenRows *
// view.width cells. `blinkVisible` is the blink phase: while false, blinking
// cells show their foreground in their background colour. A terminal of fewer
// than 25 rows shows the screen's rows from `firstRow` on (see firstShownRow);
// the cursor is hidden when its row is not among them.
std::string renderFrame(RendererState& state, const ScreenView& view, const TerminalCaps& caps,
                        int terminalRows, int terminalColumns, bool blinkVisible, int firstRow = 1);

// Makes the next frame clear the terminal and draw everything, for when the
// terminal's contents can no longer be trusted: on every resize signal (a
// resize and back between two frames leaves the size alone but reflows the
// contents) and after a suspend.
inline void forceFullRedraw(RendererState& state) {
  state.picture = ShownPicture::Unknown;
}

// Escape sequences for the frontend's setup and restore paths.
inline constexpr std::string_view kAlternateScreenOn = "\x1b[?1049h";
inline constexpr std::string_view kAlternateScreenOff = "\x1b[?1049l";
inline constexpr std::string_view kCursorHide = "\x1b[?25l";
inline constexpr std::string_view kCursorShow = "\x1b[?25h";
inline constexpr std::string_view kSgrReset = "\x1b[0m";
inline constexpr std::string_view kCursorShapeReset = "\x1b[0 q";
inline constexpr std::string_view kSynchronizedOutputBegin = "\x1b[?2026h";
inline constexpr std::string_view kSynchronizedOutputEnd = "\x1b[?2026l";

// Everything the terminal needs on entry, and on every exit path in the order
// that leaves it usable; constant bytes, so a signal handler can write() them.
inline constexpr std::string_view kTerminalEnter = "\x1b[?1049h\x1b[?25l";
inline constexpr std::string_view kTerminalRestore =
    "\x1b[?2026l\x1b[0m\x1b[0 q\x1b[?25h\x1b[?1049l";
// The same around the cursor style, for a terminal that told its own style: the
// restore then puts that back instead of the reset form kCursorShapeReset.
inline constexpr std::string_view kTerminalRestoreBeforeCursor = "\x1b[?2026l\x1b[0m";
inline constexpr std::string_view kTerminalRestoreAfterCursor = "\x1b[?25h\x1b[?1049l";

}  // namespace vorpax
