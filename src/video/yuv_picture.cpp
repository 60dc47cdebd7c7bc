/*
 * Converts RGB pixels to limited-range YUV in integer arithmetic, either one colour or a rectangle
 * of a picture. Both ways go through the same three weighting functions, so a block of one colour
 * comes out of convertToYuv exactly as yuvOf gives it. Brightness is worked out for each pixel,
 * colour from the component sums of a 2 x 2 block.
 */
#include "video/yuv_picture.h"

#include <algorithm>

namespace vorpax {
namespace {

// BT.709's weights scaled to the limited range (219 levels of brightness,
// 224 of colour), in units of 1/65536.
constexpr int kYr = 11966, kYg = 40254, kYb = 4064;
// The weights of this row add up to -1 and those of the next to 0, small enough that rounding
// gives every grey exactly 128 in both.
constexpr int kUr = -6596, kUg = -22189, kUb = 28784;
constexpr int kVr = 28784, kVg = -26145, kVb = -2639;
constexpr int kHalf = 1 << 15;

int red(Pixel p) {
  return static_cast<int>((p >> 16) & 0xFF);
}
int green(Pixel p) {
  return static_cast<int>((p >> 8) & 0xFF);
}
int blue(Pixel p) {
  return static_cast<int>(p & 0xFF);
}

std::uint8_t brightness(int r, int g, int b) {
  // White gives 16 + 219 = 235 and black 16.
  return static_cast<std::uint8_t>(16 + ((kYr * r + kYg * g + kYb * b + kHalf) >> 16));
}

// Colour from sums of four pixels' components: the average, rounded once.
std::uint8_t blueDifference(int r4, int g4, int b4) {
  // The shift is 16 bits for the weights' scale and 2 more to divide the sum of four, so the
  // rounding half is 4 * kHalf. Pure blue, with b4 = 1020, gives 128 + 112 = 240.
  return static_cast<std::uint8_t>(128 + ((kUr * r4 + kUg * g4 + kUb * b4 + 4 * kHalf) >> 18));
}
std::uint8_t redDifference(int r4, int g4, int b4) {
  return static_cast<std::uint8_t>(128 + ((kVr * r4 + kVg * g4 + kVb * b4 + 4 * kHalf) >> 18));
}

}  // namespace

Yuv yuvOf(Pixel pixel) {
  const int r = red(pixel), g = green(pixel), b = blue(pixel);
  return {brightness(r, g, b), blueDifference(4 * r, 4 * g, 4 * b),
          redDifference(4 * r, 4 * g, 4 * b)};
}

void convertToYuv(const Picture& picture, PixelRect rect, const YuvPlanes& planes) {
  // The start rounds down to even and the end up: x 5 with width 8 covers 5 to 12 and becomes 4 to
  // 13. A block converted in part would need the colours of pixels outside the rectangle anyway.
  const int x0 = std::max(rect.x, 0) & ~1;
  const int y0 = std::max(rect.y, 0) & ~1;
  // Clearing the picture's low bit keeps x + 1 and the row below inside the picture.
  const int x1 = std::min((rect.x + rect.width + 1) & ~1, picture.width & ~1);
  const int y1 = std::min((rect.y + rect.height + 1) & ~1, picture.height & ~1);
  const auto width = static_cast<std::size_t>(picture.width);
  for (int y = y0; y < y1; y += 2) {
    const Pixel* top = picture.pixels.data() + static_cast<std::size_t>(y) * width;
    const Pixel* bottom = top + width;
    std::uint8_t* yTop = planes.y + static_cast<std::ptrdiff_t>(y) * planes.yStride;
    std::uint8_t* yBottom = yTop + planes.yStride;
    std::uint8_t* u = planes.u + static_cast<std::ptrdiff_t>(y / 2) * planes.uStride;
    std::uint8_t* v = planes.v + static_cast<std::ptrdiff_t>(y / 2) * planes.vStride;
    for (int x = x0; x < x1; x += 2) {
      const Pixel a = top[x], b = top[x + 1], c = bottom[x], d = bottom[x + 1];
      yTop[x] = brightness(red(a), green(a), blue(a));
      yTop[x + 1] = brightness(red(b), green(b), blue(b));
      yBottom[x] = brightness(red(c), green(c), blue(c));
      yBottom[x + 1] = brightness(red(d), green(d), blue(d));
      const int r4 = red(a) + red(b) + red(c) + red(d);
      const int g4 = green(a) + green(b) + green(c) + green(d);
      const int b4 = blue(a) + blue(b) + blue(c) + blue(d);
      u[x / 2] = blueDifference(r4, g4, b4);
      v[x / 2] = redDifference(r4, g4, b4);
    }
  }
}

}  // namespace vorpax
