// Draws the icon of vorpax as a PNG of SIZE x SIZE pixels (a multiple of 32):
// 4 x 4 text cells of the game's 8x8 glyphs, the fighter (code 17, the left
// arrow) and a drone (code 254, the small square) inside a blue double-line
// frame. Run at build time: make_icon SIZE FILE.

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_icon SIZE FILE\n");
    return 2;
  }
  const int size = std::atoi(argv[1]);
  if (size < 32 || size % 32 != 0) {
    std::fprintf(stderr, "make_icon: SIZE must be a multiple of 32\n");
    return 2;
  }
  constexpr int kBlue = 9, kRed = 12, kYellow = 14;
  const std::array<std::array<Cell, 4>, 4> cells = {{
      {{{201, kBlue}, {205, kBlue}, {205, kBlue}, {187, kBlue}}},
      {{{186, kBlue}, {254, kRed}, {0, 0}, {186, kBlue}}},
      {{{186, kBlue}, {0, 0}, {17, kYellow}, {186, kBlue}}},
      {{{200, kBlue}, {205, kBlue}, {205, kBlue}, {188, kBlue}}},
  }};
  const int scale = size / 32;
  vorpax::Picture picture;
  picture.width = size;
  picture.height = size;
  picture.pixels.assign(static_cast<std::size_t>(size) * static_cast<std::size_t>(size),
                        vorpax::pcColour(0));
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const int px = x / scale, py = y / scale;
      const Cell& cell = cells[static_cast<std::size_t>(py / 8)][static_cast<std::size_t>(px / 8)];
      const Glyph glyph = glyphOf(cell.code);
      if (glyph[static_cast<std::size_t>(py % 8)] & (0x80 >> (px % 8)))
        picture.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(size) +
                       static_cast<std::size_t>(x)] = vorpax::pcColour(cell.colour);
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
