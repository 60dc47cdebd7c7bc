/*
 * Checks the integer colour conversion against a floating-point reference, first for single
 * colours and then for a rectangle of a picture. The second test starts from zeroed planes, so it
 * can also tell which samples the conversion left alone.
 */
#include "video/yuv_picture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "pc/palette.h"

namespace vorpax {
namespace {

// BT.709 in limited range, in floating point: what the planes should hold.
Yuv referenceYuv(double r, double g, double b) {
  const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
  // The divisors are 2 * (1 - 0.0722) and 2 * (1 - 0.2126), which bring both differences into
  // -127.5 to 127.5. Pure red gives y = 54.213 and cr = 127.5, so the levels are 63, 102 and 240.
  const double cb = (b - y) / 1.8556;
  const double cr = (r - y) / 1.5748;
  auto level = [](double v) { return static_cast<std::uint8_t>(std::lround(v)); };
  return {level(16 + 219 * y / 255), level(128 + 224 * cb / 255), level(128 + 224 * cr / 255)};
}

TEST(YuvPicture, EachPcColourIsItsBt709LimitedRangeLevels) {
  for (int index = 0; index < 16; ++index) {
    SCOPED_TRACE(index);
    const Rgb& rgb = kPcColours[static_cast<std::size_t>(index)];
    const Yuv want = referenceYuv(rgb.red, rgb.green, rgb.blue);
    const Yuv got = yuvOf(pcColour(index));
    // Within a level of the exact value, from rounding the weights.
    EXPECT_LE(std::abs(got.y - want.y), 1);
    EXPECT_LE(std::abs(got.u - want.u), 1);
    EXPECT_LE(std::abs(got.v - want.v), 1);
  }
  // Black and white have to be exact, with no tolerance of one level.
  EXPECT_EQ(yuvOf(0x000000), (Yuv{16, 128, 128}));
  EXPECT_EQ(yuvOf(0xFFFFFF), (Yuv{235, 128, 128}));
}

// Full-size luma with chroma halved both ways, all starting at 0. Limited-range luma is never
// below 16, so a 0 there marks an untouched sample. The pointers from planes() are valid only
// while this object lives.
struct Planes {
  Planes(int width, int height)
      : y(static_cast<std::size_t>(width * height), 0),
        u(static_cast<std::size_t>(width * height / 4), 0),
        v(static_cast<std::size_t>(width * height / 4), 0),
        width(width) {}
  YuvPlanes planes() { return {y.data(), u.data(), v.data(), width, width / 2, width / 2}; }
  std::vector<std::uint8_t> y, u, v;
  int width;
};

TEST(YuvPicture, ConvertsTheRectangleWidenedToWhole2By2BlocksAndNothingElse) {
  Picture picture;
  picture.width = 16;
  picture.height = 8;
  picture.pixels.assign(16 * 8, 0);
  // The picture is 16 pixels wide, so each column has one colour, its index equal to x.
  for (std::size_t i = 0; i < picture.pixels.size(); ++i)
    picture.pixels[i] = pcColour(static_cast<int>(i % 16));
  Planes out(16, 8);
  convertToYuv(picture, PixelRect{3, 1, 4, 2}, out.planes());  // x 3..6, y 1..2
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 16; ++x) {
      SCOPED_TRACE(testing::Message() << x << ", " << y);
      const bool inside = x >= 2 && x < 8 && y >= 0 && y < 4;  // widened to x 2..7, y 0..3
      const std::uint8_t level = out.y[static_cast<std::size_t>(y * 16 + x)];
      EXPECT_EQ(level, inside ? yuvOf(picture.at(x, y)).y : 0);
    }
  }
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 8; ++x) {
      SCOPED_TRACE(testing::Message() << "block " << x << ", " << y);
      // The widened rectangle in chroma samples: x 2..7 halves to 1..3 and y 0..3 to 0..1.
      const bool inside = x >= 1 && x < 4 && y < 2;
      const std::size_t at = static_cast<std::size_t>(y * 8 + x);
      if (!inside) {
        EXPECT_EQ(out.u[at], 0);
        EXPECT_EQ(out.v[at], 0);
        continue;
      }
      // The block's average colour.
      double r = 0, g = 0, b = 0;
      for (int dy = 0; dy < 2; ++dy) {
        for (int dx = 0; dx < 2; ++dx) {
          // Each of the four pixels adds a quarter of its channels; block 1 averages columns 2 and
          // 3.
          const Pixel p = picture.at(2 * x + dx, 2 * y + dy);
          r += ((p >> 16) & 0xFF) / 4.0;
          g += ((p >> 8) & 0xFF) / 4.0;
          b += (p & 0xFF) / 4.0;
        }
      }
      const Yuv want = referenceYuv(r, g, b);
      EXPECT_LE(std::abs(out.u[at] - want.u), 1);
      EXPECT_LE(std::abs(out.v[at] - want.v), 1);
    }
  }
}

}  // namespace
}  // namespace vorpax
