#include "picture/picture.h"

#include <algorithm>

#include "pc/frame_clock.h"

namespace vorpax {
namespace {

constexpr std::uint8_t kBlinkBit = 0x80;
constexpr std::uint8_t kNoCursor = kGlyphSize;

// The first scan line of each cursor shape (both end at line 7).
std::uint8_t cursorTopOf(CursorShape shape) {
  return shape == CursorShape::Insert ? 4 : 7;
}

int clampedWidth(int columns) {
  return columns == 40 ? 40 : 80;
}

void fillRect(Picture& picture, PixelRect rect, Pixel colour) {
  const int x0 = std::max(rect.x, 0);
  const int x1 = std::min(rect.x + rect.width, picture.width);
  const int y0 = std::max(rect.y, 0);
  const int y1 = std::min(rect.y + rect.height, picture.height);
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
  add(0, 0, layout.width, layout.top);
  add(0, areaBottom, layout.width, layout.height - areaBottom);
  const int bandTop = std::max(layout.top, 0);
  const int bandHeight = std::min(areaBottom, layout.height) - bandTop;
  add(0, bandTop, layout.left, bandHeight);
  add(areaRight, bandTop, layout.width - areaRight, bandHeight);
  return rects;
}

// Draws one cell; returns the rectangle it covers (clipped to the picture).
PixelRect drawCell(Picture& picture, const PictureLayout& layout, int row, int column,
                   const CellLook& look, const CodePageFont& font, std::vector<Pixel>& line) {
  const int cellWidth = kGlyphSize * layout.scale;
  const int x = layout.left + column * cellWidth;
  const int x0 = std::max(x, 0);
  const int x1 = std::min(x + cellWidth, picture.width);
  const int firstRow = layout.top + layout.rowStart[static_cast<std::size_t>(row * kGlyphSize)];
  const int endRow = layout.top + layout.rowStart[static_cast<std::size_t>((row + 1) * kGlyphSize)];
  if (x0 >= x1) return {};
  const Glyph& glyph = font.glyphs[look.code];
  const Pixel ink = pcColour(look.foreground);
  const Pixel paper = pcColour(look.background);
  const Pixel cursor = pcColour(look.cursorColour);
  const int scale = layout.scale;
  line.resize(static_cast<std::size_t>(cellWidth));
  for (int scan = 0; scan < kGlyphSize; ++scan) {
    const bool cursorLine = scan >= look.cursorTop;
    const std::uint8_t bits = cursorLine ? 0xFF : glyph[static_cast<std::size_t>(scan)];
    const Pixel on = cursorLine ? cursor : ink;
    for (int bit = 0; bit < kGlyphSize; ++bit) {
      const Pixel colour = (bits & (0x80 >> bit)) != 0 ? on : paper;
      std::fill_n(line.begin() + bit * scale, scale, colour);
    }
    const int textRow = row * kGlyphSize + scan;
    const int y0 = std::max(layout.top + layout.rowStart[static_cast<std::size_t>(textRow)], 0);
    const int y1 = std::min(layout.top + layout.rowStart[static_cast<std::size_t>(textRow + 1)],
                            picture.height);
    for (int y = y0; y < y1; ++y) {
      Pixel* out = picture.pixels.data() + static_cast<std::size_t>(y) * picture.width;
      std::copy(line.begin() + (x0 - x), line.begin() + (x1 - x), out + x0);
    }
  }
  const int y0 = std::max(firstRow, 0);
  const int y1 = std::min(endRow, picture.height);
  if (y0 >= y1) return {};
  return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace

PictureLayout pictureLayout(int columns, int width, int height) {
  PictureLayout layout;
  layout.columns = clampedWidth(columns);
  layout.width = std::max(width, 0);
  layout.height = std::max(height, 0);
  const int nativeWidth = layout.columns * kGlyphSize;  // 320 or 640
  // The area is scale * nativeWidth across and three quarters of that high.
  const int byWidth = layout.width / nativeWidth;
  const int byHeight = layout.height * 4 / (3 * nativeWidth);
  layout.scale = std::max(1, std::min(byWidth, byHeight));
  layout.areaWidth = nativeWidth * layout.scale;
  layout.areaHeight = layout.areaWidth * 3 / 4;
  layout.left = (layout.width - layout.areaWidth) / 2;
  layout.top = (layout.height - layout.areaHeight) / 2;
  for (int row = 0; row <= kTextPixelRows; ++row) {
    layout.rowStart[static_cast<std::size_t>(row)] = row * layout.areaHeight / kTextPixelRows;
  }
  return layout;
}

FramePhases phasesOfFrame(std::uint64_t frame) {
  return FramePhases{(frame / kBlinkFrames) % 2 == 0, (frame / kCursorBlinkFrames) % 2 == 0};
}

std::optional<std::uint64_t> nextPhaseChange(const ScreenView& view, std::uint64_t frame) {
  std::uint64_t period = 0;
  if (view.cursorShown) {
    period = kCursorBlinkFrames;
  } else {
    const bool blinks = std::any_of(view.cells.begin(), view.cells.end(), [](const Cell& cell) {
      return (cell.attribute & kBlinkBit) != 0;
    });
    if (blinks) period = kBlinkFrames;
  }
  if (period == 0) return std::nullopt;
  return (frame / period + 1) * period;
}

CellLook cellLook(const ScreenView& view, int row, int column, FramePhases phases) {
  const Cell& cell =
      view.cells[static_cast<std::size_t>(row) * static_cast<std::size_t>(view.width) +
                 static_cast<std::size_t>(column)];
  CellLook look;
  look.code = cell.code;
  look.background = static_cast<std::uint8_t>((cell.attribute >> 4) & 7);
  look.foreground = static_cast<std::uint8_t>(cell.attribute & 15);
  if ((cell.attribute & kBlinkBit) != 0 && !phases.blinkShown) look.foreground = look.background;
  look.cursorTop = kNoCursor;
  if (view.cursorShown && phases.cursorShown && row == view.cursorRow - 1 &&
      column == view.cursorColumn - 1) {
    look.cursorTop = cursorTopOf(view.cursorShape);
    look.cursorColour = static_cast<std::uint8_t>(cell.attribute & 15);
  }
  return look;
}

std::vector<PixelRect> drawScreen(PictureRenderer& renderer, Picture& picture,
                                  const ScreenView& view, const CodePageFont& font,
                                  FramePhases phases, int width, int height) {
  const PictureLayout layout = pictureLayout(view.width, width, height);
  std::vector<PixelRect> changed;
  const bool whole = !renderer.drawnOnce || !(renderer.layout == layout) ||
                     picture.width != width || picture.height != height;
  if (whole) {
    picture.width = layout.width;
    picture.height = layout.height;
    picture.pixels.assign(static_cast<std::size_t>(layout.width) * layout.height, 0);
  }
  const int border = view.border & 15;
  if (whole || renderer.border != border) {
    for (const PixelRect& rect : borderRects(layout)) {
      fillRect(picture, rect, pcColour(border));
      if (!whole) changed.push_back(rect);
    }
  }
  const int columns = layout.columns;
  std::vector<Pixel> line;
  const bool enoughCells = view.cells.size() >= static_cast<std::size_t>(kScreenRows * columns);
  for (int row = 0; row < kScreenRows; ++row) {
    PixelRect run{};  // consecutive changed cells of the row, reported as one
    for (int column = 0; column < columns; ++column) {
      const CellLook look = enoughCells ? cellLook(view, row, column, phases) : CellLook{};
      CellLook& drawn = renderer.looks[static_cast<std::size_t>(row * columns + column)];
      if (!whole && drawn == look) {
        if (run.width > 0 && !whole) changed.push_back(run);
        run = {};
        continue;
      }
      drawn = look;
      const PixelRect cell = drawCell(picture, layout, row, column, look, font, line);
      if (whole || cell.width == 0) continue;
      if (run.width == 0) {
        run = cell;
      } else {
        run.width = cell.x + cell.width - run.x;
      }
    }
    if (run.width > 0) changed.push_back(run);
  }
  if (whole && layout.width > 0 && layout.height > 0) {
    changed.push_back({0, 0, layout.width, layout.height});
  }
  renderer.drawnOnce = true;
  renderer.layout = layout;
  renderer.border = border;
  return changed;
}

Picture renderScreen(const ScreenView& view, const CodePageFont& font, FramePhases phases,
                     int width, int height) {
  PictureRenderer renderer;
  Picture picture;
  drawScreen(renderer, picture, view, font, phases, width, height);
  return picture;
}

}  // namespace vorpax
