/*
 * Checks the drawing of a text screen into a picture by computing the expected result a second,
 * slower way. A layout places a 4:3 area in the picture and gives the picture pixel where each
 * text pixel starts; the pixel tests use those starts to trace a picture pixel back to its cell,
 * glyph bit and colour. Screens that hold every code and attribute feed these tests. Further tests
 * draw two frames with the same renderer and picture, and compare the outcome with a full drawing
 * and with the rectangles reported. Blink phases and the screen copy are checked on their own.
 */
#include "picture/picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "pc/palette.h"
#include "pc/screen_copy.h"
#include "picture/font_file.h"

namespace vorpax {
namespace {

// The font is loaded on the first call and shared by the tests after it. A failed load is reported
// in the test that made that first call; later calls return the same empty CodePageFont without a
// new report.
const CodePageFont& consoleFont() {
  static const CodePageFont font = [] {
    std::string error;
    std::optional<CodePageFont> loaded = loadCodePageFont(kConsoleFontPath, error);
    if (!loaded) ADD_FAILURE() << error << " (./test installs " << kConsoleFontPackage << ")";
    return loaded.value_or(CodePageFont{});
  }();
  return font;
}

// Packs a palette entry as 0xRRGGBB, the form in which pictures are compared here. The index is
// not checked, so callers mask attributes to 0-15 or 0-7 first.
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
      // The step of 37 per block pairs codes with new attributes: cell 0 has code 0 with attribute
      // 0, cell 256 has code 0 with attribute 37.
      cells[i].attribute = static_cast<std::uint8_t>((i + i / 256 * 37) % 256);
    }
    view.width = width;
    // The view refers to the vector's cells, so later writes to cells show through it. Resizing
    // the vector can move them, after which view.cells must be set again.
    view.cells = cells;
    view.border = 5;
  }
  std::vector<Cell> cells;
  ScreenView view;
};

// The picture's size and mode, then the area expected in it. In Fit mode the area is 4k by 3k for
// the largest whole k that fits: 1000x700 gives k = min(250, 233) = 233, so 932x699, with left
// (1000 - 932) / 2 = 34 and top 0.
struct LayoutCase {
  const char* name;
  int columns, width, height;
  ScaleMode mode;
  int left, top, areaWidth, areaHeight;
};

class Layouts : public ::testing::TestWithParam<LayoutCase> {};

// Each of the text pixel columns and rows, where the area is at least as large
// as they are, is n or n+1 picture pixels, the same n for the whole axis.
void expectEvenStarts(const int* start, int count, int length, const char* what) {
  // The array holds count + 1 entries: the last one is the end of the area, so that every text
  // pixel has a start and an end.
  EXPECT_EQ(start[0], 0);
  EXPECT_EQ(start[count], length);
  const int n = length / count;
  for (int i = 0; i < count; ++i) {
    const int size = start[i + 1] - start[i];
    // With 932 picture pixels for 640 columns n is 1, so each column is 1 or 2 wide. Below one
    // picture pixel per text pixel the size check is passed over and just the two ends count.
    EXPECT_TRUE(length < count || size == n || size == n + 1) << what << " " << i << ": " << size;
  }
}

TEST_P(Layouts, TheLargestFourByThreeAreaCentred) {
  const LayoutCase& c = GetParam();
  const PictureLayout layout = pictureLayout(c.columns, c.width, c.height, c.mode);
  EXPECT_EQ(layout.left, c.left);
  EXPECT_EQ(layout.top, c.top);
  EXPECT_EQ(layout.areaWidth, c.areaWidth);
  EXPECT_EQ(layout.areaHeight, c.areaHeight);
  // Multiplied out, the 4:3 check is exact in integers and also holds for the empty 0x0 area of
  // the 3x2 picture.
  EXPECT_EQ(layout.areaWidth * 3, layout.areaHeight * 4);
  EXPECT_LE(layout.left + layout.areaWidth, c.width);
  EXPECT_LE(layout.top + layout.areaHeight, c.height);
  expectEvenStarts(layout.columnStart.data(), c.columns * 8, layout.areaWidth, "column");
  expectEvenStarts(layout.rowStart.data(), kTextPixelRows, layout.areaHeight, "row");
}

// Whole mode takes whole multiples of 640x480: 1920x1080 holds two, 1280x960, leaving margins of
// 320 and 60. Where not even one fits, as in 600x400, the expected area is the same as in Fit
// mode. Odd remainders round down, so 641x481 has its area at 0,0.
INSTANTIATE_TEST_SUITE_P(
    Sizes, Layouts,
    ::testing::Values(
        LayoutCase{"Forty640x480", 40, 640, 480, ScaleMode::Fit, 0, 0, 640, 480},
        LayoutCase{"Eighty640x480", 80, 640, 480, ScaleMode::Fit, 0, 0, 640, 480},
        LayoutCase{"Forty960x720", 40, 960, 720, ScaleMode::Fit, 0, 0, 960, 720},
        LayoutCase{"Eighty960x720", 80, 960, 720, ScaleMode::Fit, 0, 0, 960, 720},
        LayoutCase{"Forty1920x1080", 40, 1920, 1080, ScaleMode::Fit, 240, 0, 1440, 1080},
        LayoutCase{"Eighty1920x1080", 80, 1920, 1080, ScaleMode::Fit, 240, 0, 1440, 1080},
        LayoutCase{"Eighty1000x700", 80, 1000, 700, ScaleMode::Fit, 34, 0, 932, 699},
        LayoutCase{"Forty641x481", 40, 641, 481, ScaleMode::Fit, 0, 0, 640, 480},
        LayoutCase{"FortyWide1000x500", 40, 1000, 500, ScaleMode::Fit, 168, 1, 664, 498},
        LayoutCase{"FortyTall700x1000", 40, 700, 1000, ScaleMode::Fit, 0, 237, 700, 525},
        LayoutCase{"EightySmall600x400", 80, 600, 400, ScaleMode::Fit, 34, 0, 532, 399},
        LayoutCase{"FortyPhone390x300", 40, 390, 300, ScaleMode::Fit, 1, 4, 388, 291},
        LayoutCase{"TooSmallForAnyArea", 80, 3, 2, ScaleMode::Fit, 1, 1, 0, 0},
        LayoutCase{"WholeEighty1920x1080", 80, 1920, 1080, ScaleMode::Whole, 320, 60, 1280, 960},
        LayoutCase{"WholeForty1000x700", 40, 1000, 700, ScaleMode::Whole, 180, 110, 640, 480},
        LayoutCase{"WholeBelowOneFits", 80, 600, 400, ScaleMode::Whole, 34, 0, 532, 399},
        LayoutCase{"ScanlinesFits", 40, 1920, 1080, ScaleMode::Scanlines, 240, 0, 1440, 1080}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

struct PixelCase {
  const char* name;
  int columns, width, height;
  bool blinkShown, cursorShown;
  CursorShape shape;
  ScaleMode mode = ScaleMode::Fit;
};

// The text pixel (x, y) of the known screen as the cell, the font, the blink
// and the cursor make it.
Pixel textPixel(const KnownScreen& screen, const PixelCase& c, int textX, int textY) {
  const CodePageFont& font = consoleFont();
  const int cursorTop = c.shape == CursorShape::Insert ? 4 : 7;
  const int row = textY / 8;
  const int column = textX / 8;
  const int scan = textY % 8;
  const Cell& cell = screen.cells[static_cast<std::size_t>(row * c.columns + column)];
  // Bits 4-6 are the background, bits 0-3 the foreground, and bit 7 is blink and not a bright
  // background.
  const int background = (cell.attribute >> 4) & 7;
  int foreground = cell.attribute & 15;
  // These are zero-based, while the view's cursor position counts from 1: the test sets row 7 and
  // column 9. The two places must change together.
  const bool cursorHere = c.cursorShown && row == 6 && column == 8 && scan >= cursorTop;
  // Hidden blink paints the glyph in its background colour, so the cell looks empty but keeps its
  // background.
  if ((cell.attribute & 0x80) != 0 && !c.blinkShown) foreground = background;
  const bool ink =
      (font.glyphs[cell.code][static_cast<std::size_t>(scan)] & (0x80 >> (textX % 8))) != 0;
  // The cursor takes its colour from the attribute and not from foreground, which a hidden blink
  // may have replaced. With 40 columns the cursor is on cell 248, whose attribute 0xF8 does blink,
  // so the difference matters.
  return cursorHere ? colourOf(cell.attribute & 15) : colourOf(ink ? foreground : background);
}

// The text pixel whose picture pixels [start[i], start[i+1]) hold p.
int textPixelAt(const int* start, int p) {
  int i = 0;
  // For starts 0, 1, 3 the picture pixel 2 gives text pixel 1. There is no bound on i, so p must
  // lie below the last entry of start.
  while (start[i + 1] <= p)
    ++i;
  return i;
}

// The text pixels a picture pixel covers on one axis, each with the part of
// the picture pixel it covers: where the axis is enlarged, the one it shows.
std::vector<std::pair<int, double>> coverOf(int textPixels, int areaPixels, const int* start,
                                            int p) {
  // Each axis decides for itself, so a picture may be reduced across and enlarged down. An
  // enlarged axis gives one text pixel with full weight, which leaves the other axis's weights as
  // they are.
  if (areaPixels >= textPixels) return {{textPixelAt(start, p), 1.0}};
  // The number of text pixels one picture pixel spans. For 640 onto 600 it is about 1.067: picture
  // pixel 0 covers text pixel 0 with weight 0.9375 and text pixel 1 with 0.0625.
  const double size = static_cast<double>(textPixels) / areaPixels;
  const double lo = p * size, hi = (p + 1) * size;
  std::vector<std::pair<int, double>> cover;
  // The second condition guards the last picture pixel, where rounding in hi could otherwise reach
  // a text pixel past the end.
  for (int t = static_cast<int>(lo); t < hi && t < textPixels; ++t)
    cover.push_back({t, (std::min(hi, t + 1.0) - std::max(lo, static_cast<double>(t))) / size});
  return cover;
}

// Where the area is smaller than the text pixels: the mean of the text
// pixels the picture pixel covers, each weighted by the part of it it covers.
Pixel coveredMean(const KnownScreen& screen, const PixelCase& c, const PictureLayout& layout,
                  int ax, int ay) {
  // The weights of each axis add up to 1, and so do their products, so the sums are already means
  // and need no division.
  double sums[3] = {0, 0, 0};
  for (const auto& [ty, wy] :
       coverOf(kTextPixelRows, layout.areaHeight, layout.rowStart.data(), ay)) {
    for (const auto& [tx, wx] :
         coverOf(c.columns * 8, layout.areaWidth, layout.columnStart.data(), ax)) {
      const Pixel p = textPixel(screen, c, tx, ty);
      sums[0] += wx * wy * (p >> 16 & 0xFF);
      sums[1] += wx * wy * (p >> 8 & 0xFF);
      sums[2] += wx * wy * (p & 0xFF);
    }
  }
  auto channel = [](double v) { return static_cast<Pixel>(std::lround(v)); };
  return channel(sums[0]) << 16 | channel(sums[1]) << 8 | channel(sums[2]);
}

// Compares channel by channel with a tolerance of 1, because a mean may round differently in two
// computations. On the packed values a difference of 1 in red would count as 65536.
bool nearlyEqual(Pixel a, Pixel b) {
  for (int shift : {0, 8, 16}) {
    if (std::abs(static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF)) > 1) {
      return false;
    }
  }
  return true;
}

class KnownScreenPixels : public ::testing::TestWithParam<PixelCase> {};

// Every pixel of the picture against the font's bitmaps and the palette: the
// text pixel it shows, the cell's colours, blink, the cursor's scan lines,
// the scan lines of the Scanlines mode, and the border around the area; where
// the area is smaller than the text pixels, the mean of those it covers.
TEST_P(KnownScreenPixels, EveryPixelIsTheCellsGlyphInItsColours) {
  const PixelCase& c = GetParam();
  KnownScreen screen(c.columns);
  // The cursor is on in the view in every case; whether it is drawn then depends on the phase in
  // cursorShown alone.
  screen.view.cursorShown = true;
  screen.view.cursorRow = 7;
  screen.view.cursorColumn = 9;
  screen.view.cursorShape = c.shape;
  const Picture picture =
      renderScreen(screen.view, consoleFont(), FramePhases{c.blinkShown, c.cursorShown}, c.width,
                   c.height, c.mode);
  ASSERT_EQ(picture.width, c.width);
  ASSERT_EQ(picture.height, c.height);
  const PictureLayout layout = pictureLayout(c.columns, c.width, c.height, c.mode);
  // One axis below its text pixels is enough to have the whole area checked by means, with the
  // tolerance.
  const bool reduced = layout.areaWidth < c.columns * 8 || layout.areaHeight < kTextPixelRows;
  int faults = 0;
  // Both loops stop at ten faults, so that a wrong picture does not print a message for each of
  // its pixels.
  for (int y = 0; y < c.height && faults < 10; ++y) {
    for (int x = 0; x < c.width && faults < 10; ++x) {
      const int ax = x - layout.left;
      const int ay = y - layout.top;
      Pixel expected;
      bool exact = true;
      if (ax < 0 || ay < 0 || ax >= layout.areaWidth || ay >= layout.areaHeight) {
        // Colour 5 is the border that KnownScreen sets.
        expected = colourOf(5);
      } else if (reduced) {
        expected = coveredMean(screen, c, layout, ax, ay);
        exact = false;
      } else {
        const int textX = textPixelAt(layout.columnStart.data(), ax);
        const int textY = textPixelAt(layout.rowStart.data(), ay);
        expected = textPixel(screen, c, textX, textY);
        const int first = layout.rowStart[static_cast<std::size_t>(textY)];
        const int rows = layout.rowStart[static_cast<std::size_t>(textY + 1)] - first;
        // The lower third of each text pixel, rounded down, is darkened: of 6 picture rows the
        // last two, of 5 the last one, and of 2 none.
        if (c.mode == ScaleMode::Scanlines && ay - first >= rows - rows / 3) {
          // Halves the three channels in one step. The mask clears the bit that each channel drops
          // into the one below: 0x00FF00 shifted is 0x007F80, and masked 0x007F00.
          expected = (expected >> 1) & 0x7F7F7F;
        }
      }
      if (exact ? picture.at(x, y) != expected : !nearlyEqual(picture.at(x, y), expected)) {
        ++faults;
        ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << picture.at(x, y)
                      << " instead of " << expected;
      }
    }
  }
}

// The cases cover both widths, each cursor shape and each phase shown and hidden. The last three
// are reduced: 600x476 puts 640 text columns on 600 pixels, 300x200 puts 320 on 264, and 390x300
// puts 640 on 388, in Whole mode.
INSTANTIATE_TEST_SUITE_P(
    Screens, KnownScreenPixels,
    ::testing::Values(
        PixelCase{"EightyAllShownInsert", 80, 640, 480, true, true, CursorShape::Insert},
        PixelCase{"EightyBorderBlinkHiddenNormal", 80, 1000, 700, false, true, CursorShape::Normal},
        PixelCase{"FortyCursorHidden", 40, 960, 720, true, false, CursorShape::Insert},
        PixelCase{"FortyLargeAllHidden", 40, 1280, 1024, false, false, CursorShape::Normal},
        PixelCase{"FortySmallestNormal", 40, 640, 480, true, true, CursorShape::Normal},
        PixelCase{"EightyInBetween641x481", 80, 641, 481, true, true, CursorShape::Insert},
        PixelCase{"FortyFullscreen", 40, 1920, 1080, true, true, CursorShape::Normal},
        PixelCase{"EightyWholeInLargeWindow", 80, 1400, 1000, true, true, CursorShape::Normal,
                  ScaleMode::Whole},
        PixelCase{"FortyScanlines", 40, 1440, 1080, true, true, CursorShape::Insert,
                  ScaleMode::Scanlines},
        PixelCase{"EightyBelowOne600x450", 80, 600, 476, true, true, CursorShape::Insert},
        PixelCase{"FortyBelowOnePhone", 40, 300, 200, false, true, CursorShape::Normal},
        PixelCase{"EightyWholeBelowOne", 80, 390, 300, true, false, CursorShape::Normal,
                  ScaleMode::Whole}),
    [](const ::testing::TestParamInfo<PixelCase>& info) { return std::string(info.param.name); });

// The codes the font lacks, and the double lines it has only single ones
// for, are drawn with the project's glyphs.
TEST(OwnGlyphs, AreDrawnInTheirCells) {
  // The codes go side by side into the first row, so there can be at most 40 of them.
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
      // One picture row per scan line is enough here: the first that shows it.
      const int y = layout.rowStart[static_cast<std::size_t>(scan)];
      for (int bit = 0; bit < 8; ++bit) {
        const bool ink = (own[static_cast<std::size_t>(scan)] & (0x80 >> bit)) != 0;
        // At 640 pixels for 40 columns a cell is 16 wide and a glyph bit 2, with no margin to add.
        // Attribute 0x1E gives ink in colour 14 on background 1.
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
  // The frames sit on both sides of each switch. Frame 1000 is in blink period 62, even and so
  // shown, and in cursor period 125, odd and so hidden.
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
  // With no blinking cell and no cursor there is no frame to wait for, hence no value.
  EXPECT_EQ(nextPhaseChange(view, 5), std::nullopt);
  cells[100].attribute = 0x8E;
  EXPECT_EQ(nextPhaseChange(view, 5), 16u);
  // The answer is later than the frame asked about, even when that frame is itself a change: 16
  // gives 32.
  EXPECT_EQ(nextPhaseChange(view, 16), 32u);
  view.cursorShown = true;
  // With both blinking the nearer change counts, the cursor's at 8 before the cell's at 16.
  EXPECT_EQ(nextPhaseChange(view, 5), 8u);
  cells[100].attribute = 0x0E;
  EXPECT_EQ(nextPhaseChange(view, 8), 16u);
}

// A change applied between two frames.
struct ChangeCase {
  // The change may alter the cells, the view or the phases. It is a plain function pointer, so the
  // lambdas in the table cannot capture anything.
  const char* name;
  void (*change)(KnownScreen&, FramePhases&);
  std::size_t rects;  // how many rectangles the second frame reports
};

class Changes : public ::testing::TestWithParam<ChangeCase> {};

// The second frame reports the rectangles it changed, and leaves the picture
// as a full drawing of the new view would be.
TEST_P(Changes, DrawOnlyWhatChangedAndMatchAFullDrawing) {
  const ChangeCase& c = GetParam();
  // Enlarged unevenly, and smaller than the text pixels (where a picture pixel
  // also shows a neighbour's text pixels), in each mode.
  struct Size {
    int width, height;
    ScaleMode mode;
  };
  for (const Size size :
       {Size{1000, 760, ScaleMode::Fit}, Size{300, 230, ScaleMode::Fit},
        Size{1000, 760, ScaleMode::Scanlines}, Size{700, 500, ScaleMode::Whole}}) {
    SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
    KnownScreen screen(40);
    screen.view.cursorShown = true;
    screen.view.cursorRow = 3;
    screen.view.cursorColumn = 4;
    FramePhases phases;
    const CodePageFont& font = consoleFont();
    PictureRenderer renderer;
    Picture picture;
    const std::vector<PixelRect> first = drawScreen(renderer, picture, screen.view, font, phases,
                                                    size.width, size.height, size.mode);
    // A new renderer has no earlier frame to compare with, so its first drawing reports the whole
    // picture as one rectangle.
    ASSERT_EQ(first, (std::vector<PixelRect>{{0, 0, size.width, size.height}}));
    // Taken before the second drawing, which updates picture in place.
    const Picture before = picture;
    c.change(screen, phases);
    const std::vector<PixelRect> second = drawScreen(renderer, picture, screen.view, font, phases,
                                                     size.width, size.height, size.mode);
    // The counts hold for this layout. At 1000x760 the area is 1000x750, so the border is two
    // strips, above and below; at 700x500 in Whole mode it has strips on all four sides.
    if (size.width == 1000 && size.mode == ScaleMode::Fit) {
      EXPECT_EQ(second.size(), c.rects);
    }
    const Picture full =
        renderScreen(screen.view, font, phases, size.width, size.height, size.mode);
    ASSERT_TRUE(picture.pixels == full.pixels);
    // Every pixel that changed lies in a reported rectangle.
    for (int y = 0; y < picture.height; ++y) {
      for (int x = 0; x < picture.width; ++x) {
        // The check goes one way: a rectangle may hold unchanged pixels, but a changed pixel
        // outside them all would be missed by a display that copies just the rectangles.
        if (before.at(x, y) == picture.at(x, y)) continue;
        const bool inside = std::any_of(second.begin(), second.end(), [&](const PixelRect& r) {
          return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
        });
        ASSERT_TRUE(inside) << x << "," << y;
      }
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
                     // Cells 301 and 302 are columns 21 and 22 of row 7, so the two changes share
                     // one rectangle.
                     s.cells[301].attribute ^= 0x0F;
                     s.cells[302].code ^= 0x40;
                   },
                   1},
        ChangeCase{"TwoRows",
                   [](KnownScreen& s, FramePhases&) {
                     // Cell 0 has attribute 0, glyph and background in one colour, so its new code
                     // alters no pixel; it still counts, since changes are found by cell.
                     s.cells[0].code = 'x';
                     s.cells[999].code = 'y';
                   },
                   2},
        ChangeCase{"Border", [](KnownScreen& s, FramePhases&) { s.view.border = 14; }, 2},
        ChangeCase{"CursorMoves", [](KnownScreen& s, FramePhases&) { s.view.cursorColumn = 30; },
                   2},
        ChangeCase{"CursorPhase", [](KnownScreen&, FramePhases& p) { p.cursorShown = false; }, 1},
        ChangeCase{"WidthChanges",
                   [](KnownScreen& s, FramePhases&) {
                     // The resize comes first because it can move the cells the view refers to. A
                     // new width changes the layout, and everything is drawn again as one
                     // rectangle.
                     s.cells.resize(kScreenRows * 80);
                     s.view.cells = s.cells;
                     s.view.width = 80;
                   },
                   1}),
    [](const ::testing::TestParamInfo<ChangeCase>& info) { return std::string(info.param.name); });

// A screen where one cell blinks: the blink's phase redraws that cell alone.
TEST(BlinkPhase, RedrawsOnlyTheBlinkingCell) {
  std::vector<Cell> cells(kScreenRows * 40, Cell{'#', 0x1E});
  // Cell 123 is row 3, column 3 of 40, so at 16 pixels a column it covers x 48 to 63. Attribute
  // 0x9E is 0x1E with the blink bit, so hidden it is all colour 1.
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
  // The cursor's phase changes here, but the view shows no cursor, so nothing is redrawn.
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
  // The same view again must count as unchanged, or a still screen would be taken for a new one.
  EXPECT_FALSE(copyScreen(copy, screen.view));
  const ScreenView back = viewOf(copy);
  EXPECT_EQ(back.width, 40);
  EXPECT_TRUE(
      std::equal(back.cells.begin(), back.cells.end(), screen.cells.begin(), screen.cells.end()));
  EXPECT_EQ(back.border, 5);
  EXPECT_EQ(back.cursorShape, CursorShape::Insert);
  // Just the blink bit of the last cell of the 40-column screen changes, so the comparison has to
  // reach the end and include attributes.
  screen.cells[999].attribute ^= 0x80;
  EXPECT_TRUE(copyScreen(copy, screen.view));
}

}  // namespace
}  // namespace vorpax
