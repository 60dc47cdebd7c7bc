#pragma once
// The text screen as pixels, for every frontend that draws it itself (a window,
// a screenshot, a web page): cells of 8x8 pixels in the PC's colours, the text
// area at 4:3 without blur, the rest of the picture border.
//
// A 40- or 80-column screen is 320 or 640 text pixels wide and 200 high; both
// fill the same 4:3 text area, centred, the rest of the picture in the border
// colour. Where the area is at least as large as the text pixels, each text
// pixel column is n or n+1 picture pixels wide and each text pixel row n or
// n+1 high (the same n for the whole axis): every edge stays sharp, and at a
// whole multiple every pixel the same size. Where the area is smaller (a
// phone's page, a small window) each picture pixel is the average of the text
// pixels it covers, weighted by the part of it they cover: nothing is cut off
// and nothing dropped.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "pc/palette.h"
#include "picture/font.h"
#include "picture/picture_scale.h"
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

inline constexpr int kTextPixelRows = kScreenRows * kGlyphSize;        // 200
inline constexpr int kMaxTextPixelColumns = kMaxColumns * kGlyphSize;  // 640

// Where the text area lies in a picture of a given size.
struct PictureLayout {
  int width = 0;  // the whole picture
  int height = 0;
  int columns = 40;
  ScaleMode mode = ScaleMode::Fit;
  int left = 0;  // the text area's top left corner
  int top = 0;
  int areaWidth = 0;   // a multiple of 4, at most the picture's width
  int areaHeight = 0;  // areaWidth * 3 / 4, at most the picture's height
  // The first picture column and row, from the area's corner, of each text
  // pixel column and row: columnStart[columns * 8] is areaWidth and
  // rowStart[200] areaHeight.
  std::array<int, kMaxTextPixelColumns + 1> columnStart{};
  std::array<int, kTextPixelRows + 1> rowStart{};
  friend bool operator==(const PictureLayout&, const PictureLayout&) = default;
};

// Fit and Scanlines: the largest 4:3 area the picture holds. Whole: the
// largest multiple of 640 x 480 that fits, and where none does the area of Fit.
PictureLayout pictureLayout(int columns, int width, int height, ScaleMode mode = ScaleMode::Fit);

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

// The text pixels one picture pixel covers on one axis, and how much of it
// each (in all, `sum`), where the area is smaller than the text pixels.
inline constexpr int kMostTaps = 16;
struct Taps {
  int first = 0;
  int count = 0;
  int sum = 0;
  int weights[kMostTaps] = {};
};

// What the picture holds, so that a frame draws only the cells that changed.
struct PictureRenderer {
  bool drawnOnce = false;
  PictureLayout layout;
  int border = 0;
  std::array<CellLook, kScreenRows * kMaxColumns> looks{};
  // The text pixels the looks give, row by row (columns * 8 across), scaled
  // from here into the picture.
  std::vector<Pixel> textPixels;
  std::vector<Pixel> line;       // a row being scaled
  std::vector<Taps> columnTaps;  // the columns' taps of a reduced area
};

// Brings the picture (resized to width x height when it is not) up to the
// view at the phases, scaled as the mode says; returns the rectangles whose
// pixels changed, none when the frame looks as the last one did.
std::vector<PixelRect> drawScreen(PictureRenderer& renderer, Picture& picture,
                                  const ScreenView& view, const CodePageFont& font,
                                  FramePhases phases, int width, int height,
                                  ScaleMode mode = ScaleMode::Fit);

// The whole view as a new picture of the size.
Picture renderScreen(const ScreenView& view, const CodePageFont& font, FramePhases phases,
                     int width, int height, ScaleMode mode = ScaleMode::Fit);

// How many of a text pixel row's picture rows, at its bottom, the Scanlines
// mode shows at half brightness: a third of them.
constexpr int darkenedRows(int rows) {
  return rows / 3;
}
constexpr Pixel halfBright(Pixel pixel) {
  return (pixel >> 1) & 0x7F7F7Fu;
}

}  // namespace vorpax
