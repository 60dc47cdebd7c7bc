#include "terminal/terminal_render.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "support/virtual_terminal.h"
#include "support/vterm_terminal.h"

namespace vorpax {
namespace {

// The PC's text colours by number, as 0xRRGGBB.
constexpr std::uint32_t kPcRgb[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// A text screen owned by the test, viewed the way the console presents it.
struct TestScreen {
  int width = 40;
  std::vector<Cell> cells = std::vector<Cell>(kScreenRows * 40);
  int cursorRow = 1;
  int cursorColumn = 1;
  bool cursorShown = false;
  CursorShape cursorShape = CursorShape::Normal;

  static TestScreen filled(int width, std::uint8_t code, std::uint8_t attribute) {
    TestScreen s;
    s.setWidth(width, Cell{code, attribute});
    return s;
  }
  void setWidth(int w, Cell fill) {
    width = w;
    cells.assign(static_cast<std::size_t>(kScreenRows * w), fill);
    cursorColumn = std::min(cursorColumn, w);
  }
  Cell& at(int row, int column) { return cells[(row - 1) * width + (column - 1)]; }
  ScreenView view() const {
    return ScreenView{width, cells, cursorRow, cursorColumn, cursorShown, cursorShape, 0};
  }
};

// A renderer feeding a virtual terminal of a given size.
struct Terminal {
  TerminalCaps caps;
  VirtualTerminal vt;
  RendererState state;

  Terminal(TerminalCaps c, int rows, int columns)
      : caps(c), vt(makeVirtualTerminal(rows, columns)) {}
  void resize(int rows, int columns) { resizeVirtualTerminal(vt, rows, columns); }
  // The rows shown chosen as the terminal's display chooses them.
  std::string frame(const TestScreen& screen, bool blinkVisible = true) {
    firstRow = firstShownRow(screen.view(), vt.rows, firstRow);
    std::string bytes =
        renderFrame(state, screen.view(), caps, vt.rows, vt.columns, blinkVisible, firstRow);
    feed(vt, bytes);
    return bytes;
  }
  int firstRow = 1;
};

char32_t decodeGlyph(std::string_view utf8) {
  VirtualTerminal vt = makeVirtualTerminal(1, 2);
  feed(vt, utf8);
  return vt.faults.empty() && vt.cursorColumn == 2 ? vt.at(1, 1).codePoint : U'\uFFFD';
}

std::string describe(const VtCell& c) {
  char text[64];
  std::snprintf(text, sizeof text, "{U+%04X fg %06X bg %06X}", static_cast<unsigned>(c.codePoint),
                c.foreground, c.background);
  return text;
}

// The terminal shows the screen centred, glyphs and colours (blink applied), the
// rest blank in default colours, and the cursor as the screen says.
// In a terminal of fewer than 25 rows, the rows from `firstRow` on fill it.
testing::AssertionResult showsScreen(const VirtualTerminal& vt, const TestScreen& screen,
                                     bool blinkVisible, int firstRow = 1) {
  if (!vt.faults.empty()) return testing::AssertionFailure() << "fault: " << vt.faults.front();
  if (vt.synchronized) return testing::AssertionFailure() << "synchronized output left on";
  const int shown = std::min(vt.rows, kScreenRows);
  const int lastRow = firstRow + shown - 1;
  const int top = (vt.rows - shown) / 2 - (firstRow - 1);
  const int left = (vt.columns - screen.width) / 2;
  const bool cursorShown =
      screen.cursorShown && screen.cursorRow >= firstRow && screen.cursorRow <= lastRow;
  for (int row = 1; row <= vt.rows; ++row) {
    for (int column = 1; column <= vt.columns; ++column) {
      VtCell want;
      const int r = row - top;
      const int c = column - left;
      if (r >= firstRow && r <= lastRow && c >= 1 && c <= screen.width) {
        const Cell cell = screen.cells[(r - 1) * screen.width + (c - 1)];
        const int bg = (cell.attribute >> 4) & 7;
        const bool hidden = (cell.attribute & 0x80) && !blinkVisible;
        want = VtCell{decodeGlyph(cp437Utf8(cell.code)), kPcRgb[hidden ? bg : cell.attribute & 15],
                      kPcRgb[bg]};
      }
      const VtCell& got = vt.at(row, column);
      // A blank shows no foreground: any will do.
      const bool blank = want.codePoint == U' ' || want.codePoint == U'\u00A0';
      if (blank) want.foreground = got.foreground;
      if (got != want) {
        return testing::AssertionFailure() << "terminal " << row << "," << column << " shows "
                                           << describe(got) << ", want " << describe(want);
      }
    }
  }
  if (vt.cursorVisible != cursorShown) {
    return testing::AssertionFailure() << "cursor visible " << vt.cursorVisible;
  }
  if (cursorShown) {
    const int wantStyle = screen.cursorShape == CursorShape::Normal ? 3 : 1;
    if (vt.cursorRow != top + screen.cursorRow || vt.cursorColumn != left + screen.cursorColumn ||
        vt.pendingWrap || vt.cursorStyle != wantStyle) {
      return testing::AssertionFailure() << "cursor at " << vt.cursorRow << "," << vt.cursorColumn
                                         << " style " << vt.cursorStyle;
    }
  }
  return testing::AssertionSuccess();
}

std::string wantNotice(int width, int rows, int columns) {
  return "vorpax is paused. Please enlarge the terminal to at least " + std::to_string(width) +
         " x 23 (now " + std::to_string(columns) + " x " + std::to_string(rows) + ").";
}

// The terminal shows only the notice: its lines, read top to bottom, give the
// whole text; everything is in default colours and the cursor is hidden.
testing::AssertionResult showsNotice(const VirtualTerminal& vt, int width) {
  if (!vt.faults.empty()) return testing::AssertionFailure() << "fault: " << vt.faults.front();
  if (vt.cursorVisible) return testing::AssertionFailure() << "cursor shown";
  std::string text;
  for (int row = 1; row <= vt.rows; ++row) {
    std::string line;
    for (int column = 1; column <= vt.columns; ++column) {
      const VtCell& c = vt.at(row, column);
      if (c.foreground != kVtDefaultColour || c.background != kVtDefaultColour) {
        return testing::AssertionFailure() << "coloured cell at " << row << "," << column;
      }
      line += c.codePoint < 0x80 ? static_cast<char>(c.codePoint) : '#';
    }
    const auto first = line.find_first_not_of(' ');
    if (first == std::string::npos) continue;
    const int lineLeft = static_cast<int>(first);
    const int lineRight = static_cast<int>(line.size() - 1 - line.find_last_not_of(' '));
    if (lineRight - lineLeft > 1 || lineLeft - lineRight > 1) {
      return testing::AssertionFailure() << "row " << row << " not centred: " << line;
    }
    if (!text.empty()) text += ' ';
    text += line.substr(first, line.find_last_not_of(' ') - first + 1);
  }
  const std::string want = wantNotice(width, vt.rows, vt.columns);
  if (text != want) return testing::AssertionFailure() << "notice reads \"" << text << '"';
  return testing::AssertionSuccess();
}

// The frame is one synchronized update when the terminal has them.
testing::AssertionResult bracketedAsCapsSay(const std::string& bytes, const TerminalCaps& caps) {
  const std::string begin(kSynchronizedOutputBegin);
  const std::string end(kSynchronizedOutputEnd);
  if (bytes.empty()) return testing::AssertionSuccess();
  if (caps.synchronizedOutput) {
    if (bytes.rfind(begin, 0) != 0 || bytes.size() < begin.size() + end.size() ||
        bytes.compare(bytes.size() - end.size(), end.size(), end) != 0) {
      return testing::AssertionFailure() << "frame not bracketed";
    }
  } else if (bytes.find("2026") != std::string::npos) {
    return testing::AssertionFailure() << "synchronized output without support";
  }
  return testing::AssertionSuccess();
}

// --- Pictures ----------------------------------------------------------------------

// --- The same frames in libvterm -----------------------------------------------------

// The ANSI colour number (SGR 30 + n, or 90 + n - 8) that shows a PC colour with
// 16 colours: ANSI numbers red 1 and blue 4, the PC the other way round; the
// PC's brown shows as the terminal's yellow.
constexpr int kAnsiOfPcColour[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

std::string utf8(std::uint32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | c >> 18);
    out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

// What a libvterm cell shows, as UTF-8; a cell never written to (erased) shows a space.
std::string glyphOf(const VTermScreenCell& cell) {
  if (cell.chars[0] == 0) return " ";
  std::string out;
  for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i)
    out += utf8(cell.chars[i]);
  return out;
}

std::string describeColour(const VTermColor& colour) {
  if (VTERM_COLOR_IS_DEFAULT_FG(&colour) || VTERM_COLOR_IS_DEFAULT_BG(&colour)) return "default";
  char text[32];
  if (VTERM_COLOR_IS_INDEXED(&colour)) {
    std::snprintf(text, sizeof text, "index %d", colour.indexed.idx);
  } else {
    std::snprintf(text, sizeof text, "rgb %02X%02X%02X", colour.rgb.red, colour.rgb.green,
                  colour.rgb.blue);
  }
  return text;
}

std::string describe(const VTermScreenCell& cell) {
  return "{\"" + glyphOf(cell) + "\" width " + std::to_string(cell.width) + " fg " +
         describeColour(cell.fg) + " bg " + describeColour(cell.bg) + "}";
}

// The colour is the PC colour as the terminal was told it: 24-bit, or the ANSI colour.
bool showsPcColour(const VTermColor& colour, int pc, const TerminalCaps& caps) {
  if (VTERM_COLOR_IS_DEFAULT_FG(&colour) || VTERM_COLOR_IS_DEFAULT_BG(&colour)) return false;
  if (!caps.trueColour) {
    return VTERM_COLOR_IS_INDEXED(&colour) && colour.indexed.idx == kAnsiOfPcColour[pc];
  }
  const std::uint32_t rgb = static_cast<std::uint32_t>(colour.rgb.red) << 16 |
                            static_cast<std::uint32_t>(colour.rgb.green) << 8 | colour.rgb.blue;
  return VTERM_COLOR_IS_RGB(&colour) && rgb == kPcRgb[pc];
}

// The game draws blink itself, and colours are never made by bold, reverse and the like.
bool plain(const VTermScreenCellAttrs& attrs) {
  return !attrs.bold && !attrs.underline && !attrs.italic && !attrs.blink && !attrs.reverse &&
         !attrs.strike && attrs.font == 0;
}

// libvterm shows the screen centred, glyphs and colours with blink applied, the
// rest blank in its default colours, and the cursor as the screen says.
testing::AssertionResult vtermShowsScreen(const support::VtermTerminal& vt,
                                          const TestScreen& screen, bool blinkVisible,
                                          const TerminalCaps& caps, int firstRow = 1) {
  if (!vt.faults().empty()) return testing::AssertionFailure() << "libvterm: " << vt.faults()[0];
  const int shown = std::min(vt.rows(), kScreenRows);
  const int lastRow = firstRow + shown - 1;
  const int top = (vt.rows() - shown) / 2 - (firstRow - 1);
  const int left = (vt.columns() - screen.width) / 2;
  const bool cursorShown =
      screen.cursorShown && screen.cursorRow >= firstRow && screen.cursorRow <= lastRow;
  for (int row = 1; row <= vt.rows(); ++row) {
    for (int column = 1; column <= vt.columns(); ++column) {
      const VTermScreenCell got = vt.cell(row, column);
      auto wrong = [&](const std::string& want) {
        return testing::AssertionFailure() << "libvterm " << row << "," << column << " shows "
                                           << describe(got) << ", want " << want;
      };
      if (got.width != 1 || !plain(got.attrs)) return wrong("one plain column");
      const int r = row - top;
      const int c = column - left;
      if (r < firstRow || r > lastRow || c < 1 || c > screen.width) {
        if (glyphOf(got) != " " || !VTERM_COLOR_IS_DEFAULT_FG(&got.fg) ||
            !VTERM_COLOR_IS_DEFAULT_BG(&got.bg)) {
          return wrong("a blank in the default colours");
        }
        continue;
      }
      const Cell cell = screen.cells[(r - 1) * screen.width + (c - 1)];
      const int background = (cell.attribute >> 4) & 7;
      const bool hidden = (cell.attribute & 0x80) && !blinkVisible;
      const int foreground = hidden ? background : cell.attribute & 15;
      const std::string glyph(cp437Utf8(cell.code));
      const bool blank = glyph == " " || glyph == "\u00A0";  // shows no foreground
      const std::string want = "\"" + glyph + "\" fg " + std::to_string(foreground) + " bg " +
                               std::to_string(background) + " (PC)";
      if (glyphOf(got) != glyph || !showsPcColour(got.bg, background, caps) ||
          (!blank && !showsPcColour(got.fg, foreground, caps))) {
        return wrong(want);
      }
    }
  }
  if (vt.cursorVisible() != cursorShown) {
    return testing::AssertionFailure() << "libvterm cursor visible " << vt.cursorVisible();
  }
  if (cursorShown) {
    // DECSCUSR 3 and 1: the blinking underline and block of the PC.
    const int wantShape = screen.cursorShape == CursorShape::Normal
                              ? VTERM_PROP_CURSORSHAPE_UNDERLINE
                              : VTERM_PROP_CURSORSHAPE_BLOCK;
    if (vt.cursorRow() != top + screen.cursorRow ||
        vt.cursorColumn() != left + screen.cursorColumn || vt.cursorShape() != wantShape ||
        !vt.cursorBlinks()) {
      return testing::AssertionFailure()
             << "libvterm cursor at " << vt.cursorRow() << "," << vt.cursorColumn() << " shape "
             << vt.cursorShape() << " blinking " << vt.cursorBlinks() << ", want "
             << top + screen.cursorRow << "," << left + screen.cursorColumn << " shape "
             << wantShape << " blinking";
    }
  }
  return testing::AssertionSuccess();
}

// libvterm shows only the notice, its lines centred and read top to bottom, in
// the default colours, and no cursor.
testing::AssertionResult vtermShowsNotice(const support::VtermTerminal& vt, int width) {
  if (!vt.faults().empty()) return testing::AssertionFailure() << "libvterm: " << vt.faults()[0];
  if (vt.cursorVisible()) return testing::AssertionFailure() << "libvterm cursor shown";
  std::string text;
  for (int row = 1; row <= vt.rows(); ++row) {
    std::string line;
    for (int column = 1; column <= vt.columns(); ++column) {
      const VTermScreenCell c = vt.cell(row, column);
      if (!VTERM_COLOR_IS_DEFAULT_FG(&c.fg) || !VTERM_COLOR_IS_DEFAULT_BG(&c.bg) ||
          !plain(c.attrs)) {
        return testing::AssertionFailure()
               << "libvterm " << row << "," << column << " shows " << describe(c);
      }
      line += glyphOf(c);
    }
    const auto first = line.find_first_not_of(' ');
    if (first == std::string::npos) continue;
    const auto last = line.find_last_not_of(' ');
    const int spaceLeft = static_cast<int>(first);
    const int spaceRight = static_cast<int>(line.size() - 1 - last);
    if (spaceLeft - spaceRight > 1 || spaceRight - spaceLeft > 1) {
      return testing::AssertionFailure() << "libvterm row " << row << " not centred: " << line;
    }
    if (!text.empty()) text += ' ';
    text += line.substr(first, last - first + 1);
  }
  const std::string want = wantNotice(width, vt.rows(), vt.columns());
  if (text != want) return testing::AssertionFailure() << "libvterm notice reads \"" << text << '"';
  return testing::AssertionSuccess();
}

// Leftovers no renderer writes, as after a resize: every cell a coloured, bold,
// blinking, reversed '?', that pen still in force, the cursor at the bottom right.
void scribble(support::VtermTerminal& vt) {
  std::string bytes = "\x1b[H\x1b[1;4;5;7;38;5;123;48;2;1;2;3m";
  bytes += std::string(static_cast<std::size_t>(vt.rows() * vt.columns()), '?');
  bytes += "\x1b[" + std::to_string(vt.rows()) + ";" + std::to_string(vt.columns()) + "H";
  vt.feed(bytes);
}

class RandomFrames : public testing::TestWithParam<TerminalCaps> {};

// Random cell, cursor, width and size changes; after every frame the terminal
// must show exactly the screen (or the notice), and a frame without changes
// must be empty. The same bytes go to libvterm, which must show the same.
TEST_P(RandomFrames, TerminalAlwaysShowsTheScreen) {
  const TerminalCaps caps = GetParam();
  std::mt19937 rng(20250611);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  auto randomCell = [&] {
    return Cell{static_cast<std::uint8_t>(pick(256)), static_cast<std::uint8_t>(pick(256))};
  };
  const struct {
    int rows, columns;
  } sizes[] = {{25, 80}, {25, 40}, {30, 100}, {26, 81}, {51, 132}, {20, 30}, {24, 80},
               {23, 41}, {22, 80}, {25, 79},  {25, 39}, {12, 20},  {40, 41}};

  TestScreen screen = TestScreen::filled(80, 'x', 0x07);
  Terminal term(caps, 25, 80);
  support::VtermTerminal vterm(25, 80);
  scribble(vterm);
  bool blink = true;
  for (int frame = 0; frame < 2000; ++frame) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    const bool blinkToggled = frame > 0 && frame % 16 == 0;
    if (blinkToggled) blink = !blink;
    bool changed = blinkToggled || frame == 0;
    const int dice = pick(100);
    if (dice < 2) {
      screen.setWidth(screen.width == 80 ? 40 : 80, randomCell());
      changed = true;
    } else if (dice < 6) {
      const auto& size = sizes[pick(std::size(sizes))];
      // A resize that ends at the old size is invisible to the renderer: the
      // frontend reports every resize with forceFullRedraw.
      if (size.rows == term.vt.rows && size.columns == term.vt.columns) {
        forceFullRedraw(term.state);
      }
      term.resize(size.rows, size.columns);
      vterm.resize(size.rows, size.columns);
      scribble(vterm);
      changed = true;
    } else if (dice < 22) {
      // nothing changes
    } else {
      const int count = dice < 25 ? 600 : 1 + pick(6);
      for (int i = 0; i < count; ++i) {
        screen.cells[pick(static_cast<int>(screen.cells.size()))] = randomCell();
      }
      changed = true;
    }
    if (pick(8) == 0) {
      switch (pick(3)) {
        case 0:
          screen.cursorShown = !screen.cursorShown;
          break;
        case 1:
          screen.cursorShape =
              screen.cursorShape == CursorShape::Normal ? CursorShape::Insert : CursorShape::Normal;
          break;
        default:
          screen.cursorRow = 1 + pick(kScreenRows);
          screen.cursorColumn = 1 + pick(screen.width);
      }
      changed = true;
    }

    const std::string bytes = term.frame(screen, blink);
    vterm.feed(bytes);
    ASSERT_TRUE(bracketedAsCapsSay(bytes, caps));
    if (!changed) {
      ASSERT_EQ(bytes, "");
    }
    if (terminalTooSmall(screen.width, term.vt.rows, term.vt.columns)) {
      ASSERT_TRUE(showsNotice(term.vt, screen.width));
      ASSERT_TRUE(vtermShowsNotice(vterm, screen.width));
    } else {
      ASSERT_TRUE(showsScreen(term.vt, screen, blink, term.firstRow));
      ASSERT_TRUE(vtermShowsScreen(vterm, screen, blink, caps, term.firstRow));
    }
  }
}

std::string capsName(const testing::TestParamInfo<TerminalCaps>& info) {
  return std::string(info.param.trueColour ? "TrueColour" : "SixteenColours") +
         (info.param.synchronizedOutput ? "Synchronized" : "Unsynchronized");
}

INSTANTIATE_TEST_SUITE_P(TerminalRender, RandomFrames,
                         testing::Values(TerminalCaps{true, true}, TerminalCaps{true, false},
                                         TerminalCaps{false, true}, TerminalCaps{false, false}),
                         capsName);

// A full redraw happens whenever the terminal's contents are not known: the
// first frame, a width switch and a resize all start from leftover contents.
TEST(TerminalRender, FullRedrawsClearWhatWasThere) {
  TestScreen screen = TestScreen::filled(80, 0xB1, 0x1F);
  Terminal term({true, false}, 25, 80);
  term.frame(screen);
  EXPECT_TRUE(showsScreen(term.vt, screen, true));

  screen.setWidth(40, Cell{'*', 0x4E});
  term.frame(screen);
  EXPECT_TRUE(showsScreen(term.vt, screen, true)) << "after 80 -> 40";

  term.resize(31, 101);
  term.frame(screen);
  EXPECT_TRUE(showsScreen(term.vt, screen, true)) << "after a resize";

  forceFullRedraw(term.state);
  fillWithGarbage(term.vt);
  term.frame(screen);
  EXPECT_TRUE(showsScreen(term.vt, screen, true)) << "after forceFullRedraw";
}

// The cursor is left on row 1 left of where the wider terminal's first cell
// goes, so a renderer trusting its old position would move relative to it.
TEST(TerminalRender, ResizeForgetsWhereTheCursorWas) {
  TestScreen screen = TestScreen::filled(40, 'r', 0x07);
  screen.cursorShown = true;
  Terminal term({true, false}, 25, 80);
  term.frame(screen);
  term.resize(25, 100);
  term.frame(screen);
  EXPECT_TRUE(showsScreen(term.vt, screen, true));
}

TEST(TerminalRender, AllCodesReachTheTerminalAsGlyphsNeverAsControls) {
  TestScreen screen = TestScreen::filled(80, 0, 0x07);
  for (std::size_t i = 0; i < screen.cells.size(); ++i) {
    screen.cells[i] = Cell{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i / 256 + 1)};
  }
  for (TerminalCaps caps : {TerminalCaps{true, true}, TerminalCaps{false, false}}) {
    Terminal term(caps, 25, 80);
    const std::string bytes = term.frame(screen);
    EXPECT_TRUE(showsScreen(term.vt, screen, true));
    // Outside escape sequences and CR LF, no byte is a C0 control or DEL.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const auto b = static_cast<unsigned char>(bytes[i]);
      if (b == 0x1B) {
        ASSERT_EQ(bytes[i + 1], '[');
        i += 2;
        while (i < bytes.size() && !(bytes[i] >= 0x40 && bytes[i] <= 0x7E))
          ++i;
      } else if (b == '\r') {
        ASSERT_EQ(bytes[i + 1], '\n') << "at " << i;
      } else if (b != '\n') {
        ASSERT_TRUE(b >= 0x20 && b != 0x7F) << "byte " << int(b) << " at " << i;
      }
    }
  }
}

TEST(TerminalRender, ScreenIsCentredWithOddMargins) {
  TestScreen screen = TestScreen::filled(40, 'A', 0x02);
  Terminal term({true, false}, 28, 45);  // 3 rows and 5 columns to spare
  term.frame(screen);
  EXPECT_TRUE(showsScreen(term.vt, screen, true));
  EXPECT_EQ(term.vt.at(2, 3).codePoint, U'A');  // origin (1, 2): first cell at row 2, column 3
  EXPECT_EQ(term.vt.at(1, 3).codePoint, U' ');
  EXPECT_EQ(term.vt.at(2, 2).codePoint, U' ');
}

// --- Colours --------------------------------------------------------------------

TEST(TerminalRender, BrownIsAA5500InTrueColourAndYellowInSixteen) {
  TestScreen screen = TestScreen::filled(40, 'B', 0x60 | 0x06);  // brown on brown
  Terminal rgb({true, false}, 25, 40);
  const std::string rgbBytes = rgb.frame(screen);
  EXPECT_EQ(rgb.vt.at(1, 1).foreground, 0xAA5500u);
  EXPECT_NE(rgbBytes.find("\x1b[38;2;170;85;0;48;2;170;85;0m"), std::string::npos);

  Terminal ansi({false, false}, 25, 40);
  const std::string ansiBytes = ansi.frame(screen);
  EXPECT_NE(ansiBytes.find("\x1b[33;43m"), std::string::npos);
  EXPECT_TRUE(showsScreen(ansi.vt, screen, true));
}

TEST(TerminalRender, SixteenColourSgrForEveryPcColour) {
  // ANSI numbers red as bit 0, the PC blue; bright PC colours are 90-97.
  const int foreground[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
  const int background[8] = {40, 44, 42, 46, 41, 45, 43, 47};
  for (int fg = 0; fg < 16; ++fg) {
    const int bg = (fg + 3) % 8;
    TestScreen screen = TestScreen::filled(40, 'c', static_cast<std::uint8_t>(bg << 4 | fg));
    Terminal term({false, false}, 25, 40);
    const std::string sgr =
        "\x1b[" + std::to_string(foreground[fg]) + ";" + std::to_string(background[bg]) + "m";
    EXPECT_NE(term.frame(screen).find(sgr), std::string::npos) << "colour " << fg;
  }
}

TEST(TerminalRender, BlinkingCellsShowTheirBackgroundWhileHidden) {
  TestScreen screen = TestScreen::filled(40, ' ', 0x17);
  screen.at(5, 6) = Cell{0xFE, 0x9E};  // blinking yellow on blue
  Terminal term({true, false}, 25, 40);
  term.frame(screen, true);
  EXPECT_EQ(term.vt.at(5, 6), (VtCell{U'\u25A0', 0xFFFF55, 0x0000AA}));

  const std::string hide = term.frame(screen, false);
  EXPECT_EQ(term.vt.at(5, 6), (VtCell{U'\u25A0', 0x0000AA, 0x0000AA}));
  EXPECT_TRUE(showsScreen(term.vt, screen, false));
  EXPECT_LE(hide.size(), 30u) << "only the blinking cell is written";

  term.frame(screen, true);
  EXPECT_EQ(term.vt.at(5, 6).foreground, 0xFFFF55u);

  screen.at(5, 6).attribute = 0x1E;  // no blinking cell left: the phase changes nothing
  term.frame(screen, true);
  EXPECT_EQ(term.frame(screen, false), "");
}

// --- Cursor ---------------------------------------------------------------------

TEST(TerminalRender, CursorShapeAndVisibilityAreSentOnlyWhenTheyChange) {
  TestScreen screen = TestScreen::filled(40, ' ', 0x07);
  Terminal term({true, false}, 25, 40);
  term.frame(screen);
  EXPECT_FALSE(term.vt.cursorVisible);

  screen.cursorShown = true;
  screen.cursorRow = 3;
  screen.cursorColumn = 7;
  const std::string shown = term.frame(screen);
  EXPECT_NE(shown.find("\x1b[3 q"), std::string::npos);
  EXPECT_TRUE(showsScreen(term.vt, screen, true));
  EXPECT_EQ(term.frame(screen), "");

  screen.cursorShape = CursorShape::Insert;
  EXPECT_EQ(term.frame(screen), "\x1b[1 q");

  screen.cursorShown = false;
  EXPECT_EQ(term.frame(screen), kCursorHide);
  EXPECT_EQ(term.frame(screen), "");

  screen.cursorShown = true;  // shape unchanged: only shown again
  EXPECT_EQ(term.frame(screen), kCursorShow);
  EXPECT_TRUE(showsScreen(term.vt, screen, true));
}

// Without synchronized output the terminal would show the cursor flying over
// the changed cells; with it the frame appears at once.
TEST(TerminalRender, ShownCursorIsHiddenWhileCellsAreDrawnUnlessSynchronized) {
  for (bool synchronized : {false, true}) {
    TestScreen screen = TestScreen::filled(40, ' ', 0x07);
    screen.cursorShown = true;
    Terminal term({true, synchronized}, 25, 40);
    term.frame(screen);
    screen.at(9, 9).code = 'H';
    const std::string bytes = term.frame(screen);
    EXPECT_TRUE(showsScreen(term.vt, screen, true));
    const std::size_t glyph = bytes.find('H');
    const std::size_t hide = bytes.find(kCursorHide);
    if (synchronized) {
      EXPECT_EQ(hide, std::string::npos);
    } else {
      EXPECT_LT(hide, glyph);
      EXPECT_GT(bytes.rfind(kCursorShow), glyph);
    }
  }
}

// --- Too small ------------------------------------------------------------------

TEST(TerminalRender, TooSmallTerminalShowsTheNoticeUntilItGrowsBack) {
  const struct {
    int width, rows, columns;
  } cases[] = {{40, 20, 30}, {40, 22, 80}, {80, 23, 79}, {80, 25, 40}, {40, 8, 12}};
  for (const auto& c : cases) {
    SCOPED_TRACE(wantNotice(c.width, c.rows, c.columns));
    TestScreen screen = TestScreen::filled(c.width, 0xDB, 0x4E);
    screen.cursorShown = true;
    Terminal term({true, true}, 25, 80);
    term.frame(screen);
    term.resize(c.rows, c.columns);
    term.frame(screen);
    EXPECT_TRUE(showsNotice(term.vt, c.width));
    screen.at(1, 1).code = 'Q';
    EXPECT_EQ(term.frame(screen), "") << "screen changes wait for a larger terminal";

    term.resize(25, 80);
    term.frame(screen);
    EXPECT_TRUE(showsScreen(term.vt, screen, true));
  }
}

TEST(TerminalRender, NoticeNeverOverflowsATinyTerminal) {
  TestScreen screen = TestScreen::filled(40, ' ', 0x07);
  for (int size : {0, 1, 2, 5}) {
    Terminal term({false, true}, size, size);
    const std::string bytes = renderFrame(term.state, screen.view(), term.caps, size, size, true);
    if (size > 0) {
      feed(term.vt, bytes);
      EXPECT_TRUE(term.vt.faults.empty()) << size;
      EXPECT_EQ(term.vt.at(1, 1).codePoint, U'v') << size;
    }
    EXPECT_EQ(bytes.find('\n'), std::string::npos) << "nothing may scroll";
  }
}

// --- Fewer than 25 rows ---------------------------------------------------------------

// A 40-column screen with content in rows `first` to `last` (a glyph, or only a
// background colour where `backgroundOnly`), every other cell one of the blanks.
struct ViewportCase {
  const char* name;
  int first, last;  // rows with content
  int cursorRow;
  int terminalRows;
  int previous;
  int want;
  bool backgroundOnly = false;
};

TestScreen contentRows(const ViewportCase& c) {
  TestScreen screen = TestScreen::filled(40, ' ', 0x07);
  const std::uint8_t blanks[] = {0, 32, 255};
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= 40; ++column) {
      // Blanks in any foreground, blinking too, on black: no content.
      screen.at(row, column) = Cell{blanks[(row + column) % 3], 0x8F};
    }
  }
  for (int row = c.first; row <= c.last; ++row)
    screen.at(row, 1 + row % 40) = c.backgroundOnly ? Cell{0, 0x10} : Cell{'*', 0x07};
  screen.cursorRow = c.cursorRow;
  return screen;
}

class Viewport : public testing::TestWithParam<ViewportCase> {};

TEST_P(Viewport, ShowsTheRowsThatHoldTheContentAndTheCursor) {
  const ViewportCase& c = GetParam();
  TestScreen screen = contentRows(c);
  EXPECT_EQ(firstShownRow(screen.view(), c.terminalRows, c.previous), c.want);
  screen.cursorShown = !screen.cursorShown;  // shown or hidden alike
  EXPECT_EQ(firstShownRow(screen.view(), c.terminalRows, c.previous), c.want);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, Viewport,
    testing::Values(ViewportCase{"FullHeightShowsAll", 2, 25, 24, 25, 7, 1},
                    ViewportCase{"TallTerminalShowsAll", 3, 4, 4, 40, 2, 1},
                    // The game's screens in 23 rows: credits, banner, instructions, play, closing.
                    ViewportCase{"CreditsFromTheTop", 1, 18, 19, 23, 1, 1},
                    ViewportCase{"BannerWithItsCursorRow", 5, 23, 24, 23, 1, 2},
                    ViewportCase{"InstructionsKeepTheLastRow", 2, 25, 24, 23, 1, 3},
                    ViewportCase{"InstructionsFitIn24", 2, 25, 24, 24, 1, 2},
                    ViewportCase{"PlayFromTheTop", 1, 23, 12, 23, 1, 1},
                    ViewportCase{"ClosingScreen", 2, 22, 22, 23, 1, 1},
                    // The previous rows stay while they hold everything; else the least move.
                    ViewportCase{"KeepsThePreviousRows", 5, 20, 6, 23, 3, 3},
                    ViewportCase{"MovesDownOnlyAsFarAsNeeded", 5, 24, 6, 23, 1, 2},
                    ViewportCase{"MovesUpOnlyAsFarAsNeeded", 2, 10, 6, 23, 3, 2},
                    ViewportCase{"PreviousOutOfRangeIsClamped", 4, 6, 5, 23, 99, 3},
                    ViewportCase{"HiddenCursorRowCounts", 1, 5, 25, 23, 1, 3},
                    ViewportCase{"BackgroundAloneIsContent", 3, 25, 3, 23, 1, 3, true},
                    ViewportCase{"BlankScreenFollowsTheCursor", 26, 0, 25, 23, 1, 3},
                    // Too much content: the cursor's row and its nearest, a lower row first.
                    ViewportCase{"TooTallAroundTheCursor", 1, 25, 13, 23, 1, 2},
                    ViewportCase{"TooTallEvenRowsOneMoreBelow", 1, 25, 13, 24, 1, 2},
                    ViewportCase{"TooTallEvenRowsNearTheTop", 1, 25, 12, 24, 2, 1},
                    ViewportCase{"TooTallCursorAtTheBottom", 1, 25, 25, 10, 1, 16},
                    ViewportCase{"TooTallWithinTheContent", 4, 25, 5, 10, 1, 4},
                    ViewportCase{"TooTallCursorBelowTheContent", 1, 15, 20, 10, 1, 11}),
    [](const testing::TestParamInfo<ViewportCase>& info) { return std::string(info.param.name); });

// In 23 rows the rows chosen fill the terminal, the cursor where its row is
// shown; the rows move with a redraw only when the content needs it.
TEST(TerminalRender, FewerRowsShowTheChosenRowsAndMoveOnlyWhenNeeded) {
  for (const TerminalCaps caps : {TerminalCaps{true, true}, TerminalCaps{false, false}}) {
    TestScreen screen = TestScreen::filled(40, ' ', 0x07);
    for (int row = 5; row <= 23; ++row)
      screen.at(row, 3) = Cell{static_cast<std::uint8_t>('A' + row), 0x1E};
    screen.cursorRow = 24;
    screen.cursorShown = true;
    Terminal term(caps, 23, 80);
    support::VtermTerminal vterm(23, 80);
    auto frame = [&] {
      const std::string bytes = term.frame(screen);
      vterm.feed(bytes);
      return bytes;
    };
    frame();
    EXPECT_EQ(term.firstRow, 2);
    EXPECT_TRUE(showsScreen(term.vt, screen, true, term.firstRow));
    EXPECT_TRUE(vtermShowsScreen(vterm, screen, true, caps, term.firstRow));

    // Content above and the cursor higher up: the same rows still hold it all.
    screen.at(3, 1) = Cell{'x', 0x07};
    screen.cursorRow = 10;
    const std::string kept = frame();
    EXPECT_EQ(term.firstRow, 2);
    EXPECT_EQ(kept.find("\x1b[2J"), std::string::npos) << "no redraw while the rows stay";
    EXPECT_TRUE(showsScreen(term.vt, screen, true, term.firstRow));

    // Content in row 1 moves the rows up: everything drawn again, row 1 on top.
    screen.at(1, 40) = Cell{'y', 0x07};
    const std::string moved = frame();
    EXPECT_EQ(term.firstRow, 1);
    EXPECT_NE(moved.find("\x1b[2J"), std::string::npos);
    EXPECT_TRUE(showsScreen(term.vt, screen, true, term.firstRow));
    EXPECT_TRUE(vtermShowsScreen(vterm, screen, true, caps, term.firstRow));

    // Row 25 too: 25 rows of content in 23, around the cursor; the cursor
    // hidden when rows are given that leave its row out.
    screen.at(25, 1) = Cell{'z', 0x07};
    screen.cursorRow = 24;
    frame();
    EXPECT_EQ(term.firstRow, 3);
    EXPECT_TRUE(showsScreen(term.vt, screen, true, term.firstRow));
    EXPECT_TRUE(vtermShowsScreen(vterm, screen, true, caps, term.firstRow));
    feed(term.vt, renderFrame(term.state, screen.view(), caps, 23, 80, true, 1));
    EXPECT_FALSE(term.vt.cursorVisible);
    EXPECT_TRUE(showsScreen(term.vt, screen, true, 1));
  }
}

// --- Glyphs wider than their cells -------------------------------------------------

// No blank cell shows ink from a glyph beside it: in xterm with a TrueType font,
// a glyph drawn in the same run of text as a blank next to it draws into the
// blank, and the mark stays (see VirtualTerminal).
testing::AssertionResult noInkOnBlanks(const VirtualTerminal& vt) {
  for (int row = 1; row <= vt.rows; ++row) {
    for (int column = 1; column <= vt.columns; ++column) {
      if (vt.inked(row, column) && isBlankCodePoint(vt.at(row, column).codePoint)) {
        return testing::AssertionFailure()
               << "terminal " << row << "," << column << ": a blank inked by the glyph beside it";
      }
    }
  }
  return testing::AssertionSuccess();
}

constexpr Cell kDrone{0xFE, 0x0E};  // the drone's yellow square
constexpr Cell kBlank{' ', 0x07};

void writeText(TestScreen& screen, int row, int column, std::string_view text) {
  for (char c : text)
    screen.at(row, column++) = Cell{static_cast<std::uint8_t>(c), 0x07};
}

struct OverhangCase {
  const char* name;
  std::function<void(TestScreen&)> setUp;                // the screen already shown
  std::vector<std::function<void(TestScreen&)>> frames;  // each change, then a frame
};

void PrintTo(const OverhangCase& c, std::ostream* out) {
  *out << c.name;
}

class Overhang : public testing::TestWithParam<OverhangCase> {};

// After every frame the terminal shows the screen and no blank keeps ink from
// a glyph drawn beside it, however the cells were written.
TEST_P(Overhang, NoBlankKeepsInkFromTheGlyphBesideIt) {
  const OverhangCase& c = GetParam();
  for (const TerminalCaps caps : {TerminalCaps{false, false}, TerminalCaps{true, true}}) {
    SCOPED_TRACE(caps.synchronizedOutput ? "true colour, synchronized" : "16 colours");
    TestScreen screen = TestScreen::filled(40, ' ', 0x07);
    Terminal term(caps, 30, 100);
    support::VtermTerminal vterm(30, 100);
    c.setUp(screen);
    vterm.feed(term.frame(screen));
    ASSERT_TRUE(noInkOnBlanks(term.vt)) << "the first frame";
    for (std::size_t i = 0; i < c.frames.size(); ++i) {
      SCOPED_TRACE("frame " + std::to_string(i + 1));
      c.frames[i](screen);
      vterm.feed(term.frame(screen));
      EXPECT_TRUE(showsScreen(term.vt, screen, true));
      EXPECT_TRUE(vtermShowsScreen(vterm, screen, true, caps));
      EXPECT_TRUE(noInkOnBlanks(term.vt));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    TerminalRender, Overhang,
    testing::Values(
        OverhangCase{"DroneStepsLeft",
                     [](TestScreen& s) { s.at(10, 20) = kDrone; },
                     {[](TestScreen& s) { s.at(10, 19) = kDrone, s.at(10, 20) = kBlank; },
                      [](TestScreen& s) { s.at(10, 18) = kDrone, s.at(10, 19) = kBlank; }}},
        OverhangCase{"DroneStepsRight",
                     [](TestScreen& s) { s.at(10, 20) = kDrone; },
                     {[](TestScreen& s) { s.at(10, 21) = kDrone, s.at(10, 20) = kBlank; },
                      [](TestScreen& s) { s.at(10, 22) = kDrone, s.at(10, 21) = kBlank; }}},
        // The game erases a drone and draws it again in steps that a frame may split.
        OverhangCase{"DroneErasedInOneFrameAndDrawnInTheNext",
                     [](TestScreen& s) { s.at(10, 20) = kDrone; },
                     {[](TestScreen& s) { s.at(10, 20) = kBlank; },
                      [](TestScreen& s) { s.at(10, 19) = kDrone; },
                      [](TestScreen& s) { s.at(10, 19) = kBlank; },
                      [](TestScreen& s) { s.at(10, 20) = kDrone; }}},
        // Two drones a blank apart, on a row with a frame at its ends.
        OverhangCase{"DronesAndTheFrameOnOneRow",
                     [](TestScreen& s) {
                       s.at(10, 1) = s.at(10, 40) = Cell{0xBA, 0x01};
                       s.at(10, 3) = kDrone;
                     },
                     {[](TestScreen& s) { s.at(10, 2) = kDrone, s.at(10, 4) = kDrone; },
                      [](TestScreen& s) { s.at(10, 2) = kBlank, s.at(10, 39) = kDrone; }}},
        OverhangCase{"WordsOnAClearedScreen",
                     [](TestScreen& s) { writeText(s, 12, 5, "HIGH SCORES...."); },
                     {[](TestScreen& s) {
                        writeText(s, 12, 5, "               ");
                        writeText(s, 17, 1, "YOUR SCORE, ACE, WAS 5300");
                        writeText(s, 22, 1, "PLAY AGAIN (Y OR N)?");
                      },
                      [](TestScreen& s) { writeText(s, 22, 1, "                    "); }}},
        // The blank between the two new glyphs is unchanged: the cursor steps over it.
        OverhangCase{"GlyphsABlankApart",
                     [](TestScreen&) {},
                     {[](TestScreen& s) { writeText(s, 5, 10, "R R"); },
                      [](TestScreen& s) { writeText(s, 5, 10, "W_W"); },
                      [](TestScreen& s) { writeText(s, 5, 10, "# #"); }}},
        // The first frame leaves the cursor right of the glyph it drew; the next
        // frame's first cell is that one.
        OverhangCase{"RunCarriedOnIntoTheNextFrame",
                     [](TestScreen& s) { writeText(s, 5, 11, "x"); },
                     {[](TestScreen& s) { writeText(s, 5, 10, "K"); },
                      [](TestScreen& s) { writeText(s, 5, 11, " "); },
                      [](TestScreen& s) { writeText(s, 5, 12, "&"); }}}),
    [](const testing::TestParamInfo<OverhangCase>& info) { return std::string(info.param.name); });

TEST(TerminalRender, NoticeLeavesNoInkOnBlanks) {
  const struct { int width, rows, columns; } cases[] = {{40, 20, 30}, {80, 23, 79}, {40, 8, 12}};
  for (const auto& c : cases) {
    SCOPED_TRACE(wantNotice(c.width, c.rows, c.columns));
    Terminal term({false, false}, c.rows, c.columns);
    term.frame(TestScreen::filled(c.width, ' ', 0x07));
    EXPECT_TRUE(showsNotice(term.vt, c.width));
    EXPECT_TRUE(noInkOnBlanks(term.vt));
  }
}

// Random glyphs, blanks and drones in a few colours, so that runs of text form;
// after every frame no blank keeps ink from a glyph beside it.
TEST(TerminalRender, RandomFramesLeaveNoInkOnBlanks) {
  const Cell cells[] = {{' ', 0x07},  {0, 0x07},    {255, 0x07},  {' ', 0x0E}, {'R', 0x07},
                        {0xFE, 0x0E}, {0xCD, 0x07}, {0xDB, 0x0E}, {'w', 0x87}, {' ', 0x17}};
  for (const TerminalCaps caps : {TerminalCaps{false, false}, TerminalCaps{true, true}}) {
    std::mt19937 rng(20261221);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    TestScreen screen = TestScreen::filled(40, ' ', 0x07);
    Terminal term(caps, 25, 80);
    bool blink = true;
    for (int frame = 0; frame < 1000; ++frame) {
      SCOPED_TRACE("frame " + std::to_string(frame));
      if (frame % 16 == 15) blink = !blink;
      const int count = pick(10) == 0 ? 400 : 1 + pick(8);
      for (int i = 0; i < count; ++i) {
        // Changes gather on a few rows, next to each other.
        const int row = 1 + pick(4) * 6;
        const int column = 1 + pick(40);
        screen.at(row, column) = cells[pick(static_cast<int>(std::size(cells)))];
        if (column < 40 && pick(2) == 0) screen.at(row, column + 1) = kBlank;
      }
      term.frame(screen, blink);
      ASSERT_TRUE(showsScreen(term.vt, screen, blink));
      ASSERT_TRUE(noInkOnBlanks(term.vt));
    }
  }
}

// --- Byte budgets ----------------------------------------------------------------

// A 40-column screen of yellow-on-blue dots in an 80 x 25 terminal (origin
// column 20), true colour, settled after its first frame.
class ByteBudget : public testing::Test {
 protected:
  ByteBudget() : screen(TestScreen::filled(40, '.', 0x1E)), term({true, false}, 25, 80) {
    firstFrame = term.frame(screen);
  }
  TestScreen screen;
  Terminal term;
  std::string firstFrame;
};

TEST_F(ByteBudget, FullFrameCostsTheGlyphsAndLittleMore) {
  EXPECT_TRUE(showsScreen(term.vt, screen, true));
  // The glyphs, a move of at most 8 bytes a row, and room for clear, SGR and cursor.
  EXPECT_LE(firstFrame.size(), 25u * (40 + 8) + 60);

  TestScreen wide = TestScreen::filled(80, ' ', 0x1E);
  Terminal exact({true, false}, 25, 80);
  EXPECT_LE(exact.frame(wide).size(), 25u * (80 + 2) + 60) << "rows follow on by CR LF";
}

TEST_F(ByteBudget, ChangesCostOnlyTheirCellsAndTheCheapestMoves) {
  // Moves from the cursor left at the end of the first frame; an absolute move
  // into a 2-digit row and column costs 8 bytes, a true-colour SGR 18 per colour.
  const struct {
    const char* name;
    std::function<void(TestScreen&)> change;
    std::size_t maxBytes;
  } cases[] = {
      {"nothing", [](TestScreen&) {}, 0},
      {"one glyph in the colours in force", [](TestScreen& s) { s.at(13, 20).code = 'A'; }, 9},
      {"one three-byte glyph", [](TestScreen& s) { s.at(13, 20).code = 0xCD; }, 11},
      {"one glyph with a new foreground",
       [](TestScreen& s) {
         s.at(13, 20) = {'A', 0x1C};
       },
       27},
      {"one glyph with two new colours",
       [](TestScreen& s) {
         s.at(13, 20) = {'A', 0x4F};
       },
       43},
      {"a blank keeps the foreground in force",
       [](TestScreen& s) {
         s.at(13, 20) = {' ', 0x1C};
       },
       9},
      {"a blank on a new background sets only that",
       [](TestScreen& s) {
         s.at(13, 20) = {' ', 0x4C};
       },
       8 + 16 + 1},
      {"five adjacent glyphs run on",
       [](TestScreen& s) {
         for (int c = 10; c < 15; ++c)
           s.at(13, c).code = 'B';
       },
       8 + 5},
      {"one unchanged cell between two changes is rewritten",
       [](TestScreen& s) {
         s.at(13, 10).code = 'B';
         s.at(13, 12).code = 'B';
       },
       8 + 3},
      {"a long gap is skipped with a forward move",
       [](TestScreen& s) {
         s.at(13, 2).code = 'B';
         s.at(13, 35).code = 'B';
       },
       8 + 1 + 5 + 1},
      {"the next row is reached by CR LF",
       [](TestScreen& s) {
         s.at(13, 35).code = 'B';
         s.at(14, 1).code = 'B';
       },
       8 + 1 + 2 + 5 + 1},
      {"the cursor goes back left on its row by CR",
       [](TestScreen& s) {
         s.at(13, 35).code = 'B';
         s.cursorShown = true;
         s.cursorRow = 13;
         s.cursorColumn = 5;
       },
       8 + 1 + 1 + 5 + 5 + 6},
      {"the cursor appears", [](TestScreen& s) { s.cursorShown = true; }, 7 + 5 + 6},
  };
  for (const auto& c : cases) {
    Terminal t = term;
    TestScreen s = screen;
    c.change(s);
    const std::string bytes = t.frame(s);
    EXPECT_LE(bytes.size(), c.maxBytes) << c.name;
    EXPECT_TRUE(showsScreen(t.vt, s, true)) << c.name;
  }
}

TEST_F(ByteBudget, SynchronizedOutputAddsOnlyItsBrackets) {
  Terminal synced = term;
  synced.caps.synchronizedOutput = true;
  EXPECT_EQ(synced.frame(screen), "");

  screen.at(3, 3).code = 'S';
  Terminal plain = term;
  const std::string unbracketed = plain.frame(screen);
  const std::string bracketed = synced.frame(screen);
  EXPECT_EQ(bracketed, std::string(kSynchronizedOutputBegin) + unbracketed +
                           std::string(kSynchronizedOutputEnd));
}

}  // namespace
}  // namespace vorpax
