/*
 * Draws a text screen into a picture of RGB pixels, redoing only what differs from the previous
 * call. drawScreen() reduces each cell to a CellLook, compares it with the one kept in the
 * renderer, draws the changed cells into an unscaled buffer of text pixels and scales runs of them
 * into the area pictureLayout() has placed; the border fills the rest. The renderer carries looks,
 * text pixels, layout and border from call to call, so a renderer and its picture must stay
 * together.
 */
#include "picture/picture.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "pc/frame_clock.h"

namespace vorpax {
namespace {

constexpr std::uint8_t kBlinkBit = 0x80;
// One past the last scan line (7), so the test `scan >= cursorTop` fails for the whole cell.
constexpr std::uint8_t kNoCursor = kGlyphSize;

// The first scan line of each cursor shape (both end at line 7).
std::uint8_t cursorTopOf(CursorShape shape) {
  return shape == CursorShape::Insert ? 4 : 7;
}

// Widths other than 40 count as 80, so the sizes worked out from the result have just two cases.
int clampedWidth(int columns) {
  return columns == 40 ? 40 : 80;
}

void fillRect(Picture& picture, PixelRect rect, Pixel colour) {
  const int x0 = std::max(rect.x, 0);
  const int x1 = std::min(rect.x + rect.width, picture.width);
  const int y0 = std::max(rect.y, 0);
  const int y1 = std::min(rect.y + rect.height, picture.height);
  // Needed because std::fill on a reversed range would run past the row. Reversed rows need no
  // such check: the loop below does not start.
  if (x0 >= x1) return;
  for (int y = y0; y < y1; ++y) {
    Pixel* row = picture.pixels.data() + static_cast<std::size_t>(y) * picture.width;
    std::fill(row + x0, row + x1, colour);
  }
}

// The border: the picture around the text area.
std::vector<PixelRect> borderRects(const PictureLayout& layout) {
  std::vector<PixelRect> rects;
  auto add = [&](int x, int y, int w, int h) {
    if (w > 0 && h > 0) rects.push_back({x, y, w, h});
  };
  const int areaBottom = layout.top + layout.areaHeight;
  const int areaRight = layout.left + layout.areaWidth;
  // The top and bottom strips take the corners and the side strips only the area's height, so the
  // four never overlap. Empty strips are left out.
  add(0, 0, layout.width, layout.top);
  add(0, areaBottom, layout.width, layout.height - areaBottom);
  add(0, layout.top, layout.left, layout.areaHeight);
  add(areaRight, layout.top, layout.width - areaRight, layout.areaHeight);
  return rects;
}

// Draws one cell's 8x8 text pixels.
void drawCellText(std::vector<Pixel>& text, int stride, int row, int column, const CellLook& look,
                  const CodePageFont& font) {
  const Glyph& glyph = font.glyphs[look.code];
  const Pixel ink = pcColour(look.foreground);
  const Pixel paper = pcColour(look.background);
  const Pixel cursor = pcColour(look.cursorColour);
  for (int scan = 0; scan < kGlyphSize; ++scan) {
    const bool cursorLine = scan >= look.cursorTop;
    // On cursor lines all eight bits are set, so the cursor hides both the glyph and the
    // background there.
    const std::uint8_t bits = cursorLine ? 0xFF : glyph[static_cast<std::size_t>(scan)];
    const Pixel on = cursorLine ? cursor : ink;
    // In 80 columns (stride 640), row 2, column 5, scan 3 starts at (16 + 3) * 640 + 40 = 12200.
    Pixel* out = text.data() + static_cast<std::size_t>(row * kGlyphSize + scan) * stride +
                 column * kGlyphSize;
    for (int bit = 0; bit < kGlyphSize; ++bit)
      out[bit] = (bits & (0x80 >> bit)) != 0 ? on : paper;
  }
}

// One axis of the scaling: `source` text pixels onto `device` picture pixels,
// text pixel s starting at start[s] when the axis enlarges.
struct Axis {
  int source = 0;
  int device = 0;
  const int* start = nullptr;
  bool enlarges() const { return device >= source; }
};

// The picture pixels [first, end) that the text pixels [from, to) reach.
std::pair<int, int> reach(const Axis& axis, int from, int to) {
  // Enlarging, neighbouring ranges meet without overlap. Shrinking, the start rounds down and the
  // end up, to take in pixels covered in part: with 640 onto 500, text pixels [8, 16) cover 6.25
  // to 12.5 and reach [6, 13).
  if (axis.enlarges()) return {axis.start[from], axis.start[to]};
  return {from * axis.device / axis.source, (to * axis.device + axis.source - 1) / axis.source};
}

void tapsOf(const Axis& axis, int d, Taps& taps) {
  if (axis.enlarges()) {
    // The exact inverse of the rounded-down start[] table. With 200 onto 480, text pixel 1 starts
    // at 2, and d = 2 gives (3 * 200 - 1) / 480 = 1, where plain d * 200 / 480 would give 0.
    taps.first = ((d + 1) * axis.source - 1) / axis.device;
    taps.count = 1;
    taps.weights[0] = 1;
    taps.sum = 1;
    return;
  }
  // In units of 1/device text pixel: picture pixel d spans [lo, hi).
  const int lo = d * axis.source;
  const int hi = lo + axis.source;
  // Each weight is the overlap of a text pixel with [lo, hi). With 640 onto 400, d = 1 spans [640,
  // 1280) and takes text pixels 1, 2 and 3 with weights 160, 400 and 80. `sum` adds up just the
  // weights kept, so dividing by it gives a true mean even where kMostTaps cuts the list.
  taps.first = lo / axis.device;
  const int last = (hi - 1) / axis.device;
  taps.count = std::min(last - taps.first + 1, kMostTaps);
  taps.sum = 0;
  for (int i = 0; i < taps.count; ++i) {
    const int s = taps.first + i;
    const int weight = std::min(hi, (s + 1) * axis.device) - std::max(lo, s * axis.device);
    taps.weights[i] = weight;
    taps.sum += weight;
  }
}

// The text pixels [x0, x1) x [y0, y1) into the picture, each picture pixel a
// text pixel's where both axes enlarge; returns the picture's rectangle they
// reach.
PixelRect scaleText(PictureRenderer& renderer, Picture& picture, const PictureLayout& layout,
                    int x0, int x1, int y0, int y1) {
  const int stride = layout.columns * kGlyphSize;
  const Axis across{stride, layout.areaWidth, layout.columnStart.data()};
  const Axis down{kTextPixelRows, layout.areaHeight, layout.rowStart.data()};
  const auto [dx0, dx1] = reach(across, x0, x1);
  const auto [dy0, dy1] = reach(down, y0, y1);
  // Nothing is reached when the area is empty or enlarging leaves no pixels for the range; callers
  // skip the empty rectangle.
  if (dx0 >= dx1 || dy0 >= dy1) return {};
  const Pixel* text = renderer.textPixels.data();
  auto outRow = [&](int dy) {
    return picture.pixels.data() + static_cast<std::size_t>(layout.top + dy) * picture.width +
           layout.left;
  };
  if (across.enlarges() && down.enlarges()) {
    // Each text row is widened once into this line and then copied to its picture rows. The buffer
    // lives in the renderer to be reused from call to call.
    std::vector<Pixel>& line = renderer.line;
    line.resize(static_cast<std::size_t>(dx1 - dx0));
    for (int sy = y0; sy < y1; ++sy) {
      const Pixel* in = text + static_cast<std::size_t>(sy) * stride;
      for (int sx = x0; sx < x1; ++sx) {
        const int from = layout.columnStart[static_cast<std::size_t>(sx)];
        const int to = layout.columnStart[static_cast<std::size_t>(sx + 1)];
        std::fill(line.begin() + (from - dx0), line.begin() + (to - dx0), in[sx]);
      }
      const int first = layout.rowStart[static_cast<std::size_t>(sy)];
      // Text rows can differ in height: 200 onto 480 gives starts 0, 2, 4, 7, 9, 12, so heights 2,
      // 2, 3, 2, 3.
      const int rows = layout.rowStart[static_cast<std::size_t>(sy + 1)] - first;
      // The darkened rows are the last ones of each text row; in the other modes all rows are
      // bright.
      const int bright = rows - (layout.mode == ScaleMode::Scanlines ? darkenedRows(rows) : 0);
      for (int k = 0; k < rows; ++k) {
        Pixel* out = outRow(first + k) + dx0;
        if (k < bright) {
          std::copy(line.begin(), line.end(), out);
        } else {
          std::transform(line.begin(), line.end(), out, halfBright);
        }
      }
    }
  } else {
    // The columns' taps once for all rows. Sums stay within 32 bits: at most
    // 640 x 200 in weight for each of the 255 steps of a channel.
    std::vector<Taps>& columns = renderer.columnTaps;
    columns.resize(static_cast<std::size_t>(dx1 - dx0));
    for (int dx = dx0; dx < dx1; ++dx)
      tapsOf(across, dx, columns[static_cast<std::size_t>(dx - dx0)]);
    Taps rowTaps;
    for (int dy = dy0; dy < dy1; ++dy) {
      tapsOf(down, dy, rowTaps);
      Pixel* out = outRow(dy);
      for (int dx = dx0; dx < dx1; ++dx) {
        const Taps& columnTaps = columns[static_cast<std::size_t>(dx - dx0)];
        std::uint32_t red = 0, green = 0, blue = 0;
        for (int i = 0; i < rowTaps.count; ++i) {
          const Pixel* in =
              text + static_cast<std::size_t>(rowTaps.first + i) * stride + columnTaps.first;
          const auto rowWeight = static_cast<std::uint32_t>(rowTaps.weights[i]);
          for (int j = 0; j < columnTaps.count; ++j) {
            // The product of the two overlaps is the area of the text pixel that falls inside the
            // picture pixel.
            const std::uint32_t weight =
                rowWeight * static_cast<std::uint32_t>(columnTaps.weights[j]);
            const Pixel p = in[j];
            red += weight * (p >> 16 & 0xFF);
            green += weight * (p >> 8 & 0xFF);
            blue += weight * (p & 0xFF);
          }
        }
        const auto total = static_cast<std::uint32_t>(rowTaps.sum * columnTaps.sum);
        // Adding half the total rounds to the nearest step instead of down: a sum of 7 over a
        // total of 4 gives 2, not 1.
        auto mean = [total](std::uint32_t sum) { return (sum + total / 2) / total; };
        out[dx] = mean(red) << 16 | mean(green) << 8 | mean(blue);
      }
    }
  }
  return {layout.left + dx0, layout.top + dy0, dx1 - dx0, dy1 - dy0};
}

}  // namespace

PictureLayout pictureLayout(int columns, int width, int height, ScaleMode mode) {
  PictureLayout layout;
  layout.columns = clampedWidth(columns);
  layout.mode = mode;
  layout.width = std::max(width, 0);
  layout.height = std::max(height, 0);
  // The largest 4:3 area that fits, counted in units of 4 by 3 pixels. A picture of 800x500 gives
  // min(200, 166) = 166, so an area of 664x498 with left 68 and top 1.
  const int quarter = std::min(layout.width / 4, layout.height / 3);
  layout.areaWidth = 4 * quarter;
  layout.areaHeight = 3 * quarter;
  const int whole = std::min(layout.width / 640, layout.height / 480);
  // A picture smaller than 640x480 has no whole multiple and keeps the fitted area. At 1920x1080
  // the multiple is 2, for 1280x960.
  if (mode == ScaleMode::Whole && whole >= 1) {
    layout.areaWidth = 640 * whole;
    layout.areaHeight = 480 * whole;
  }
  layout.left = (layout.width - layout.areaWidth) / 2;
  layout.top = (layout.height - layout.areaHeight) / 2;
  const int textColumns = layout.columns * kGlyphSize;
  // Goes one entry past the last text pixel: readers take start[s + 1] as the end of s, and the
  // last entry equals the area's width.
  for (int column = 0; column <= textColumns; ++column) {
    layout.columnStart[static_cast<std::size_t>(column)] = column * layout.areaWidth / textColumns;
  }
  for (int row = 0; row <= kTextPixelRows; ++row) {
    layout.rowStart[static_cast<std::size_t>(row)] = row * layout.areaHeight / kTextPixelRows;
  }
  return layout;
}

// Both phases begin shown at frame 0 and flip after each full period.
FramePhases phasesOfFrame(std::uint64_t frame) {
  return FramePhases{(frame / kBlinkFrames) % 2 == 0, (frame / kCursorBlinkFrames) % 2 == 0};
}

std::optional<std::uint64_t> nextPhaseChange(const ScreenView& view, std::uint64_t frame) {
  std::uint64_t period = 0;
  // A shown cursor settles the period alone and spares the search through the cells.
  if (view.cursorShown) {
    period = kCursorBlinkFrames;
  } else {
    const bool blinks = std::any_of(view.cells.begin(), view.cells.end(), [](const Cell& cell) {
      return (cell.attribute & kBlinkBit) != 0;
    });
    if (blinks) period = kBlinkFrames;
  }
  if (period == 0) return std::nullopt;
  // The result is strictly later than `frame`: with a period of 8, frame 7 gives 8 and frame 8
  // gives 16.
  return (frame / period + 1) * period;
}

CellLook cellLook(const ScreenView& view, int row, int column, FramePhases phases) {
  const Cell& cell =
      view.cells[static_cast<std::size_t>(row) * static_cast<std::size_t>(view.width) +
                 static_cast<std::size_t>(column)];
  CellLook look;
  look.code = cell.code;
  // Three bits only, as the top bit means blinking: attribute 0x9E is a blinking 14 on background
  // 1.
  look.background = static_cast<std::uint8_t>((cell.attribute >> 4) & 7);
  look.foreground = static_cast<std::uint8_t>(cell.attribute & 15);
  // Blinked-off text is drawn in its background colour. The cursor below takes its colour from the
  // attribute again, so it stays visible on such a cell.
  if ((cell.attribute & kBlinkBit) != 0 && !phases.blinkShown) look.foreground = look.background;
  look.cursorTop = kNoCursor;
  // The view counts the cursor's row and column from 1, the loops here from 0.
  if (view.cursorShown && phases.cursorShown && row == view.cursorRow - 1 &&
      column == view.cursorColumn - 1) {
    look.cursorTop = cursorTopOf(view.cursorShape);
    look.cursorColour = static_cast<std::uint8_t>(cell.attribute & 15);
  }
  return look;
}

// Returns the rectangles of the picture that were repainted, so a caller can update just those; an
// empty list means the picture is as it was.
std::vector<PixelRect> drawScreen(PictureRenderer& renderer, Picture& picture,
                                  const ScreenView& view, const CodePageFont& font,
                                  FramePhases phases, int width, int height, ScaleMode mode) {
  const PictureLayout layout = pictureLayout(view.width, width, height, mode);
  const int columns = layout.columns;
  const int stride = columns * kGlyphSize;
  std::vector<PixelRect> changed;
  // Kept looks and text pixels are indexed by the layout's columns, so they mean nothing under
  // another layout and everything is redone. The font is not compared: cells drawn with another
  // font stay until their look changes.
  const bool whole = !renderer.drawnOnce || !(renderer.layout == layout) ||
                     picture.width != width || picture.height != height;
  if (whole) {
    picture.width = layout.width;
    picture.height = layout.height;
    // The border and the area cover every pixel: none needs clearing first.
    picture.pixels.resize(static_cast<std::size_t>(layout.width) * layout.height);
    renderer.textPixels.resize(static_cast<std::size_t>(stride) * kTextPixelRows);
  }
  const int border = view.border & 15;
  if (whole || renderer.border != border) {
    for (const PixelRect& rect : borderRects(layout)) {
      fillRect(picture, rect, pcColour(border));
      // In a full redraw the strips are not listed, since one rectangle for the whole picture is
      // added further down.
      if (!whole) changed.push_back(rect);
    }
  }
  // The text pixels of every changed cell first, then the runs of changed
  // cells of each row scaled: a picture pixel where the area is smaller than
  // the text pixels also shows the neighbours'.
  struct Run {
    int row, first, end;
  };
  std::vector<Run> runs;
  // A view with too few cells is drawn with default looks, so cellLook() does not read past its
  // end.
  const bool enoughCells = view.cells.size() >= static_cast<std::size_t>(kScreenRows * columns);
  for (int row = 0; row < kScreenRows; ++row) {
    for (int column = 0; column < columns; ++column) {
      const CellLook look = enoughCells ? cellLook(view, row, column, phases) : CellLook{};
      CellLook& drawn = renderer.looks[static_cast<std::size_t>(row * columns + column)];
      if (!whole && drawn == look) continue;
      drawn = look;
      drawCellText(renderer.textPixels, stride, row, column, look, font);
      // Joins neighbours into one run: changed columns 3, 4, 5 and 9 give [3, 6) and [9, 10). Runs
      // do not continue into the next row.
      if (!runs.empty() && runs.back().row == row && runs.back().end == column) {
        ++runs.back().end;
      } else {
        runs.push_back({row, column, column + 1});
      }
    }
  }
  if (whole) {
    scaleText(renderer, picture, layout, 0, stride, 0, kTextPixelRows);
    if (layout.width > 0 && layout.height > 0) {
      changed.push_back({0, 0, layout.width, layout.height});
    }
  } else {
    for (const Run& run : runs) {
      const PixelRect rect =
          scaleText(renderer, picture, layout, run.first * kGlyphSize, run.end * kGlyphSize,
                    run.row * kGlyphSize, (run.row + 1) * kGlyphSize);
      if (rect.width > 0 && rect.height > 0) changed.push_back(rect);
    }
  }
  // Saved after the comparisons above have used the old values; the next call measures its changes
  // against these.
  renderer.drawnOnce = true;
  renderer.layout = layout;
  renderer.border = border;
  return changed;
}

Picture renderScreen(const ScreenView& view, const CodePageFont& font, FramePhases phases,
                     int width, int height, ScaleMode mode) {
  // Both start new here, so nothing carries over from an earlier screen and the list of changed
  // rectangles can be dropped.
  PictureRenderer renderer;
  Picture picture;
  drawScreen(renderer, picture, view, font, phases, width, height, mode);
  return picture;
}

}  // namespace vorpax
