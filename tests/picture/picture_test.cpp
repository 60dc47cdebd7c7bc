#include "picture/picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "pc/palette.h"
#include "pc/screen_copy.h"
#include "picture/font_file.h"

namespace vorpax {
namespace {

const CodePageFont& consoleFont() {
  static const CodePageFont font = [] {
    std::string error;
    std::optional<CodePageFont> loaded = loadCodePageFont(kConsoleFontPath, error);
    if (!loaded) ADD_FAILURE() << error << " (./test installs " << kConsoleFontPackage << ")";
    return loaded.value_or(CodePageFont{});
  }();
  return font;
}

Pixel colourOf(int index) {
  const Rgb& rgb = kPcColours[static_cast<std::size_t>(index)];
  return static_cast<Pixel>(rgb.red) << 16 | static_cast<Pixel>(rgb.green) << 8 | rgb.blue;
}

// A screen with every code and every attribute: cell i holds code i % 256 and
// an attribute that runs through all 256 values in each block of 256 cells.
struct KnownScreen {
  explicit KnownScreen(int width) {
    cells.resize(static_cast<std::size_t>(kScreenRows * width));
    for (std::size_t i = 0; i < cells.size(); ++i) {
      cells[i].code = static_cast<std::uint8_t>(i % 256);
      cells[i].attribute = static_cast<std::uint8_t>((i + i / 256 * 37) % 256);
    }
    view.width = width;
    view.cells = cells;
    view.border = 5;
  }
  std::vector<Cell> cells;
  ScreenView view;
};

struct LayoutCase {
  const char* name;
  int columns, width, height;
  int scale, left, top, areaWidth, areaHeight;
};

class Layouts : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(Layouts, WholeNumberAcrossFourByThreeCentred) {
  const LayoutCase& c = GetParam();
  const PictureLayout layout = pictureLayout(c.columns, c.width, c.height);
  EXPECT_EQ(layout.scale, c.scale);
  EXPECT_EQ(layout.left, c.left);
  EXPECT_EQ(layout.top, c.top);
  EXPECT_EQ(layout.areaWidth, c.areaWidth);
  EXPECT_EQ(layout.areaHeight, c.areaHeight);
  EXPECT_EQ(layout.areaWidth * 3, layout.areaHeight * 4);
  // Each of the 200 pixel rows is repeated n or n+1 times, n = height / 200.
  const int n = layout.areaHeight / kTextPixelRows;
  int total = 0;
  for (int row = 0; row < kTextPixelRows; ++row) {
    const int repeats = layout.rowStart[static_cast<std::size_t>(row + 1)] -
                        layout.rowStart[static_cast<std::size_t>(row)];
    EXPECT_TRUE(repeats == n || repeats == n + 1) << "row " << row << ": " << repeats;
    total += repeats;
  }
  EXPECT_EQ(layout.rowStart[0], 0);
  EXPECT_EQ(total, layout.areaHeight);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, Layouts,
    ::testing::Values(LayoutCase{"Forty640x480", 40, 640, 480, 2, 0, 0, 640, 480},
                      LayoutCase{"Eighty640x480", 80, 640, 480, 1, 0, 0, 640, 480},
                      LayoutCase{"Forty960x720", 40, 960, 720, 3, 0, 0, 960, 720},
                      LayoutCase{"Eighty960x720", 80, 960, 720, 1, 160, 120, 640, 480},
                      LayoutCase{"Forty1920x1080", 40, 1920, 1080, 4, 320, 60, 1280, 960},
                      LayoutCase{"Eighty1920x1080", 80, 1920, 1080, 2, 320, 60, 1280, 960},
                      LayoutCase{"FortyWide1000x500", 40, 1000, 500, 2, 180, 10, 640, 480},
                      LayoutCase{"FortyTall700x1000", 40, 700, 1000, 2, 30, 260, 640, 480},
                      LayoutCase{"EightyTooSmall600x400", 80, 600, 400, 1, -20, -40, 640, 480}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

struct PixelCase {
  const char* name;
  int columns, width, height;
  bool blinkShown, cursorShown;
  CursorShape shape;
};

class KnownScreenPixels : public ::testing::TestWithParam<PixelCase> {};

// Every pixel of the picture against the font's bitmaps and the palette: the
// text pixel it shows, the cell's colours, blink, the cursor's scan lines,
// and the border around the area.
TEST_P(KnownScreenPixels, EveryPixelIsTheCellsGlyphInItsColours) {
  const PixelCase& c = GetParam();
  KnownScreen screen(c.columns);
  screen.view.cursorShown = true;
  screen.view.cursorRow = 7;
  screen.view.cursorColumn = 9;
  screen.view.cursorShape = c.shape;
  const CodePageFont& font = consoleFont();
  const Picture picture =
      renderScreen(screen.view, font, FramePhases{c.blinkShown, c.cursorShown}, c.width, c.height);
  ASSERT_EQ(picture.width, c.width);
  ASSERT_EQ(picture.height, c.height);
  const PictureLayout layout = pictureLayout(c.columns, c.width, c.height);
  const int cursorTop = c.shape == CursorShape::Insert ? 4 : 7;
  int faults = 0;
  for (int y = 0; y < c.height && faults < 10; ++y) {
    for (int x = 0; x < c.width && faults < 10; ++x) {
      const int ax = x - layout.left;
      const int ay = y - layout.top;
      Pixel expected;
      if (ax < 0 || ay < 0 || ax >= layout.areaWidth || ay >= layout.areaHeight) {
        expected = colourOf(5);
      } else {
        const int textX = ax / layout.scale;
        int textY = 0;
        while (layout.rowStart[static_cast<std::size_t>(textY + 1)] <= ay)
          ++textY;
        const int row = textY / 8;
        const int column = textX / 8;
        const int scan = textY % 8;
        const Cell& cell = screen.cells[static_cast<std::size_t>(row * c.columns + column)];
        const int background = (cell.attribute >> 4) & 7;
        int foreground = cell.attribute & 15;
        const bool cursorHere = c.cursorShown && row == 6 && column == 8 && scan >= cursorTop;
        if ((cell.attribute & 0x80) != 0 && !c.blinkShown) foreground = background;
        const bool ink =
            (font.glyphs[cell.code][static_cast<std::size_t>(scan)] & (0x80 >> (textX % 8))) != 0;
        expected =
            cursorHere ? colourOf(cell.attribute & 15) : colourOf(ink ? foreground : background);
      }
      if (picture.at(x, y) != expected) {
        ++faults;
        ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << picture.at(x, y)
                      << " instead of " << expected;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Screens, KnownScreenPixels,
    ::testing::Values(
        PixelCase{"EightyAllShownInsert", 80, 640, 480, true, true, CursorShape::Insert},
        PixelCase{"EightyBorderBlinkHiddenNormal", 80, 1000, 700, false, true, CursorShape::Normal},
        PixelCase{"FortyCursorHidden", 40, 960, 720, true, false, CursorShape::Insert},
        PixelCase{"FortyLargeAllHidden", 40, 1280, 1024, false, false, CursorShape::Normal},
        PixelCase{"FortySmallestNormal", 40, 640, 480, true, true, CursorShape::Normal}),
    [](const ::testing::TestParamInfo<PixelCase>& info) { return std::string(info.param.name); });

// The codes the font lacks, and the double lines it has only single ones
// for, are drawn with the project's glyphs.
TEST(OwnGlyphs, AreDrawnInTheirCells) {
  const std::vector<std::uint8_t> codes = {16, 17, 158, 169, 236, 239, 240, 201, 205, 187, 186};
  std::vector<Cell> cells(kScreenRows * 40);
  for (std::size_t i = 0; i < codes.size(); ++i)
    cells[i] = Cell{codes[i], 0x1E};
  ScreenView view;
  view.width = 40;
  view.cells = cells;
  const Picture picture = renderScreen(view, consoleFont(), FramePhases{}, 640, 480);
  const PictureLayout layout = pictureLayout(40, 640, 480);
  for (std::size_t i = 0; i < codes.size(); ++i) {
    const Glyph own = *ownGlyph(codes[i]);
    for (int scan = 0; scan < 8; ++scan) {
      const int y = layout.rowStart[static_cast<std::size_t>(scan)];
      for (int bit = 0; bit < 8; ++bit) {
        const bool ink = (own[static_cast<std::size_t>(scan)] & (0x80 >> bit)) != 0;
        EXPECT_EQ(picture.at(static_cast<int>(i) * 16 + bit * 2, y), colourOf(ink ? 14 : 1))
            << "code " << int{codes[i]} << " scan " << scan << " bit " << bit;
      }
    }
  }
}

struct PhaseCase {
  std::uint64_t frame;
  bool blinkShown, cursorShown;
};

TEST(FramePhases, BlinkSixteenFramesCursorEight) {
  const PhaseCase cases[] = {{0, true, true},    {7, true, true},     {8, true, false},
                             {15, true, false},  {16, false, true},   {23, false, true},
                             {24, false, false}, {31, false, false},  {32, true, true},
                             {60, false, false}, {1000, true, false}, {1008, false, true}};
  for (const PhaseCase& c : cases) {
    const FramePhases phases = phasesOfFrame(c.frame);
    EXPECT_EQ(phases.blinkShown, c.blinkShown) << "frame " << c.frame;
    EXPECT_EQ(phases.cursorShown, c.cursorShown) << "frame " << c.frame;
  }
}

TEST(FramePhases, NextChangeOnlyWhenSomethingBlinks) {
  std::vector<Cell> cells(kScreenRows * 40);
  ScreenView view;
  view.width = 40;
  view.cells = cells;
  EXPECT_EQ(nextPhaseChange(view, 5), std::nullopt);
  cells[100].attribute = 0x8E;
  EXPECT_EQ(nextPhaseChange(view, 5), 16u);
  EXPECT_EQ(nextPhaseChange(view, 16), 32u);
  view.cursorShown = true;
  EXPECT_EQ(nextPhaseChange(view, 5), 8u);
  cells[100].attribute = 0x0E;
  EXPECT_EQ(nextPhaseChange(view, 8), 16u);
}

// A change applied between two frames.
struct ChangeCase {
  const char* name;
  void (*change)(KnownScreen&, FramePhases&);
  std::size_t rects;  // how many rectangles the second frame reports
};

class Changes : public ::testing::TestWithParam<ChangeCase> {};

// The second frame reports the rectangles it changed, and leaves the picture
// as a full drawing of the new view would be.
TEST_P(Changes, DrawOnlyWhatChangedAndMatchAFullDrawing) {
  const ChangeCase& c = GetParam();
  KnownScreen screen(40);
  screen.view.cursorShown = true;
  screen.view.cursorRow = 3;
  screen.view.cursorColumn = 4;
  FramePhases phases;
  const CodePageFont& font = consoleFont();
  PictureRenderer renderer;
  Picture picture;
  const std::vector<PixelRect> first =
      drawScreen(renderer, picture, screen.view, font, phases, 1000, 760);
  ASSERT_EQ(first, (std::vector<PixelRect>{{0, 0, 1000, 760}}));
  const Picture before = picture;
  c.change(screen, phases);
  const std::vector<PixelRect> second =
      drawScreen(renderer, picture, screen.view, font, phases, 1000, 760);
  EXPECT_EQ(second.size(), c.rects);
  const Picture full = renderScreen(screen.view, font, phases, 1000, 760);
  ASSERT_TRUE(picture.pixels == full.pixels);
  // Every pixel that changed lies in a reported rectangle.
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      if (before.at(x, y) == picture.at(x, y)) continue;
      const bool inside = std::any_of(second.begin(), second.end(), [&](const PixelRect& r) {
        return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
      });
      ASSERT_TRUE(inside) << x << "," << y;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Frames, Changes,
    ::testing::Values(
        ChangeCase{"Nothing", [](KnownScreen&, FramePhases&) {}, 0},
        ChangeCase{"OneCode", [](KnownScreen& s, FramePhases&) { s.cells[300].code ^= 1; }, 1},
        ChangeCase{"TwoNeighboursInOneRun",
                   [](KnownScreen& s, FramePhases&) {
                     s.cells[301].attribute ^= 0x0F;
                     s.cells[302].code ^= 0x40;
                   },
                   1},
        ChangeCase{"TwoRows",
                   [](KnownScreen& s, FramePhases&) {
                     s.cells[0].code = 'x';
                     s.cells[999].code = 'y';
                   },
                   2},
        ChangeCase{"Border", [](KnownScreen& s, FramePhases&) { s.view.border = 14; }, 4},
        ChangeCase{"CursorMoves", [](KnownScreen& s, FramePhases&) { s.view.cursorColumn = 30; },
                   2},
        ChangeCase{"CursorPhase", [](KnownScreen&, FramePhases& p) { p.cursorShown = false; }, 1},
        ChangeCase{"WidthChanges",
                   [](KnownScreen& s, FramePhases&) {
                     s.cells.resize(kScreenRows * 80);
                     s.view.cells = s.cells;
                     s.view.width = 80;
                   },
                   1}),
    [](const ::testing::TestParamInfo<ChangeCase>& info) { return std::string(info.param.name); });

// A screen where one cell blinks: the blink's phase redraws that cell alone.
TEST(BlinkPhase, RedrawsOnlyTheBlinkingCell) {
  std::vector<Cell> cells(kScreenRows * 40, Cell{'#', 0x1E});
  cells[123].attribute = 0x9E;
  ScreenView view;
  view.width = 40;
  view.cells = cells;
  PictureRenderer renderer;
  Picture picture;
  drawScreen(renderer, picture, view, consoleFont(), FramePhases{true, true}, 640, 480);
  const std::vector<PixelRect> hidden =
      drawScreen(renderer, picture, view, consoleFont(), FramePhases{false, true}, 640, 480);
  const PictureLayout layout = pictureLayout(40, 640, 480);
  const int top = layout.rowStart[3 * 8];
  const int bottom = layout.rowStart[4 * 8];
  EXPECT_EQ(hidden, (std::vector<PixelRect>{{3 * 16, top, 16, bottom - top}}));
  for (int y = top; y < bottom; ++y)
    for (int x = 48; x < 64; ++x)
      ASSERT_EQ(picture.at(x, y), colourOf(1)) << x << "," << y;
  EXPECT_TRUE(
      drawScreen(renderer, picture, view, consoleFont(), FramePhases{false, false}, 640, 480)
          .empty());
}

TEST(ScreenCopy, KeepsTheViewAndTellsWhetherItChanged) {
  KnownScreen screen(40);
  screen.view.cursorShown = true;
  screen.view.cursorShape = CursorShape::Insert;
  ScreenCopy copy;
  EXPECT_TRUE(copyScreen(copy, screen.view));
  EXPECT_FALSE(copyScreen(copy, screen.view));
  const ScreenView back = viewOf(copy);
  EXPECT_EQ(back.width, 40);
  EXPECT_TRUE(
      std::equal(back.cells.begin(), back.cells.end(), screen.cells.begin(), screen.cells.end()));
  EXPECT_EQ(back.border, 5);
  EXPECT_EQ(back.cursorShape, CursorShape::Insert);
  screen.cells[999].attribute ^= 0x80;
  EXPECT_TRUE(copyScreen(copy, screen.view));
}

}  // namespace
}  // namespace vorpax
