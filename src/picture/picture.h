#pragma once
// The text screen as pixels, for every frontend that draws it itself (a window,
// a screenshot, a web page): cells of 8x8 pixels in the PC's colours, the text
// area at 4:3 without blur, the rest of the picture border.
//
// A 40- or 80-column screen is 320 or 640 pixels wide and 200 high. In the
// picture each pixel is a whole number of pixels wide (the same for every
// column), and each of the 200 pixel rows is repeated n or n+1 times so that the
// text area is exactly 4:3 (640 x 480 for both modes at the smallest scale).
// The text area is the largest that fits, centred; the rest takes the border
// colour.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "pc/palette.h"
#include "picture/font.h"
#include "platform/display.h"

namespace vorpax {

// A pixel as 0x00RRGGBB.
using Pixel = std::uint32_t;

constexpr Pixel pixelOf(Rgb colour) {
  return static_cast<Pixel>(colour.red) << 16 | static_cast<Pixel>(colour.green) << 8 | colour.blue;
}
constexpr Pixel pcColour(int index) {
  return pixelOf(kPcColours[static_cast<std::size_t>(index & 15)]);
}

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<Pixel> pixels;  // row by row, width * height
  Pixel at(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)];
  }
};

inline constexpr int kTextPixelRows = kScreenRows * kGlyphSize;  // 200

// Where the text area lies in a picture of a given size.
struct PictureLayout {
  int width = 0;  // the whole picture
  int height = 0;
  int columns = 40;
  int scale = 1;  // picture pixels across for each text pixel
  int left = 0;   // the text area's top left corner (negative: cut off)
  int top = 0;
  int areaWidth = 0;   // columns * 8 * scale
  int areaHeight = 0;  // areaWidth * 3 / 4
  // The first picture row, from the area's top, of each text pixel row;
  // rowStart[200] is areaHeight.
  std::array<int, kTextPixelRows + 1> rowStart{};
  friend bool operator==(const PictureLayout&, const PictureLayout&) = default;
};

// The largest whole-number scale at which the area fits (at least 1: a picture
// too small shows the area's middle).
PictureLayout pictureLayout(int columns, int width, int height);

// What blinks, at a frame of the display's 60 a second counted from its start:
// blinking characters show for 16 frames and hide for 16; the cursor shows for
// 8 and hides for 8.
struct FramePhases {
  bool blinkShown = true;
  bool cursorShown = true;
};
FramePhases phasesOfFrame(std::uint64_t frame);
// The next frame after `frame` at which the view would look different by the
// phases alone; nothing when no cell blinks and no cursor is shown.
std::optional<std::uint64_t> nextPhaseChange(const ScreenView& view, std::uint64_t frame);

struct PixelRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// Everything that decides a cell's pixels.
struct CellLook {
  std::uint8_t code = 0;
  std::uint8_t foreground = 0;  // the background's when a blinking cell is hidden
  std::uint8_t background = 0;
  std::uint8_t cursorTop = 8;  // the cursor's first scan line; 8 for no cursor
  std::uint8_t cursorColour = 0;
  friend bool operator==(const CellLook&, const CellLook&) = default;
};

CellLook cellLook(const ScreenView& view, int row, int column, FramePhases phases);

// What the picture holds, so that a frame draws only the cells that changed.
struct PictureRenderer {
  bool drawnOnce = false;
  PictureLayout layout;
  int border = 0;
  std::array<CellLook, kScreenRows * kMaxColumns> looks{};
};

// Brings the picture (resized to width x height when it is not) up to the
// view at the phases; returns the rectangles whose pixels changed, none when
// the frame looks as the last one did.
std::vector<PixelRect> drawScreen(PictureRenderer& renderer, Picture& picture,
                                  const ScreenView& view, const CodePageFont& font,
                                  FramePhases phases, int width, int height);

// The whole view as a new picture of the size.
Picture renderScreen(const ScreenView& view, const CodePageFont& font, FramePhases phases,
                     int width, int height);

}  // namespace vorpax
