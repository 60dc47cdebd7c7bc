// Draws the icon of vorpax as a PNG of SIZE x SIZE pixels: 4 x 4 text cells of
// the game's 8x8 glyphs, the fighter (code 17, the left arrow) and a drone
// (code 254, the small square) inside a blue double-line frame. At a multiple
// of 32 each of the 32 x 32 glyph pixels is a square of whole pixels; at any
// other size (16, 22, 24, 48: the icon theme's small sizes) each pixel is the
// average of the glyph pixels it covers, by area. Run at build time:
// make_icon SIZE FILE.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "picture/font.h"
#include "picture/picture.h"
#include "picture/png_file.h"

namespace {

using vorpax::Glyph;

// The drone, as the PC's 8x8 font draws code 254.
constexpr Glyph kSmallSquare = {0x00, 0x00, 0x3C, 0x3C, 0x3C, 0x3C, 0x00, 0x00};

struct Cell {
  std::uint8_t code = 0;
  int colour = 0;
};

Glyph glyphOf(std::uint8_t code) {
  if (code == 254) return kSmallSquare;
  if (code == 0) return Glyph{};
  auto own = vorpax::ownGlyph(code);
  if (!own) {
    std::fprintf(stderr, "make_icon: no glyph of its own for code %d\n", code);
    std::exit(1);
  }
  return *own;
}

// The icon's 32 x 32 glyph pixels, row by row.
std::vector<vorpax::Pixel> glyphPixels() {
  constexpr int kBlue = 9, kRed = 12, kYellow = 14;
  const std::array<std::array<Cell, 4>, 4> cells = {{
      {{{201, kBlue}, {205, kBlue}, {205, kBlue}, {187, kBlue}}},
      {{{186, kBlue}, {254, kRed}, {0, 0}, {186, kBlue}}},
      {{{186, kBlue}, {0, 0}, {17, kYellow}, {186, kBlue}}},
      {{{200, kBlue}, {205, kBlue}, {205, kBlue}, {188, kBlue}}},
  }};
  std::vector<vorpax::Pixel> pixels(32 * 32, vorpax::pcColour(0));
  for (int py = 0; py < 32; ++py) {
    for (int px = 0; px < 32; ++px) {
      const Cell& cell = cells[static_cast<std::size_t>(py / 8)][static_cast<std::size_t>(px / 8)];
      const Glyph glyph = glyphOf(cell.code);
      if (glyph[static_cast<std::size_t>(py % 8)] & (0x80 >> (px % 8)))
        pixels[static_cast<std::size_t>(py * 32 + px)] = vorpax::pcColour(cell.colour);
    }
  }
  return pixels;
}

// Output pixel x of `size` covers glyph pixels [32x/size, 32(x+1)/size): in
// units of 1/size of a glyph pixel, [32x, 32x+32). How much of glyph pixel p
// it covers, in the same units.
int overlap(int x, int p, int size) {
  const int from = std::max(32 * x, p * size), to = std::min(32 * x + 32, (p + 1) * size);
  return std::max(0, to - from);
}

vorpax::Pixel areaAverage(const std::vector<vorpax::Pixel>& glyph, int x, int y, int size) {
  std::array<long, 3> sums{};
  for (int py = 0; py < 32; ++py) {
    const int rows = overlap(y, py, size);
    if (rows == 0) continue;
    for (int px = 0; px < 32; ++px) {
      const long weight = static_cast<long>(rows) * overlap(x, px, size);
      const vorpax::Pixel p = glyph[static_cast<std::size_t>(py * 32 + px)];
      for (int c = 0; c < 3; ++c)
        sums[static_cast<std::size_t>(c)] += weight * static_cast<long>((p >> (16 - 8 * c)) & 0xFF);
    }
  }
  const long area = 32L * 32L;  // the output pixel, in (1/size)^2 units
  vorpax::Pixel average = 0;
  for (int c = 0; c < 3; ++c)
    average |= static_cast<vorpax::Pixel>((sums[static_cast<std::size_t>(c)] + area / 2) / area)
               << (16 - 8 * c);
  return average;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_icon SIZE FILE\n");
    return 2;
  }
  const int size = std::atoi(argv[1]);
  if (size < 1 || size > 1024) {
    std::fprintf(stderr, "make_icon: SIZE must be from 1 to 1024\n");
    return 2;
  }
  const std::vector<vorpax::Pixel> glyph = glyphPixels();
  vorpax::Picture picture;
  picture.width = size;
  picture.height = size;
  picture.pixels.resize(static_cast<std::size_t>(size) * static_cast<std::size_t>(size));
  const int scale = size / 32;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      picture.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(size) +
                     static_cast<std::size_t>(x)] =
          size % 32 == 0 ? glyph[static_cast<std::size_t>(y / scale * 32 + x / scale)]
                         : areaAverage(glyph, x, y, size);
    }
  }
  const int fd = ::open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) {
    std::perror(argv[2]);
    return 1;
  }
  std::string error;
  const bool written = vorpax::writePng(fd, picture, error);
  if (::close(fd) != 0 || !written) {
    std::fprintf(stderr, "make_icon: %s: %s\n", argv[2], error.c_str());
    return 1;
  }
  return 0;
}
