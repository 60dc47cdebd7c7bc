#pragma once
// The window renderer's RGB pixels as the 4:2:0 planes of limited-range
// BT.709 that VP9 and H.264 take (the tags the streams carry): brightness a
// pixel, colour an average of each 2 x 2 block. Done a rectangle at a time,
// so that a frame converts only the cells that changed.

#include <cstdint>

#include "picture/picture.h"

namespace vorpax {

struct YuvPlanes {
  std::uint8_t* y = nullptr;
  std::uint8_t* u = nullptr;
  std::uint8_t* v = nullptr;
  int yStride = 0;
  int uStride = 0;
  int vStride = 0;
};

struct Yuv {
  std::uint8_t y = 0;
  std::uint8_t u = 0;
  std::uint8_t v = 0;
  friend bool operator==(const Yuv&, const Yuv&) = default;
};

// One colour, in the planes' terms (8 bits, limited range).
Yuv yuvOf(Pixel pixel);

// Converts the rectangle, widened to whole 2 x 2 blocks, of a picture whose
// width and height are even.
void convertToYuv(const Picture& picture, PixelRect rect, const YuvPlanes& planes);

}  // namespace vorpax
