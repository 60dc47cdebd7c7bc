#pragma once
// An X window dump (xwd -silent) read back as 0x00RRGGBB pixels: a big-endian
// header, the colour map, then rows of 32-bit pixels in the dump's own byte
// order, as Xvfb's 24-bit screens give them.

#include <cstdint>
#include <optional>
#include <string_view>

#include "picture/picture.h"

namespace vorpax::support {

inline std::optional<Picture> readXwd(std::string_view bytes) {
  auto field = [&](int index) -> std::uint32_t {
    const std::size_t at = static_cast<std::size_t>(index) * 4;
    if (at + 4 > bytes.size()) return 0;
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
      value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
  };
  const std::uint32_t headerSize = field(0);
  const std::uint32_t width = field(4);
  const std::uint32_t height = field(5);
  const std::uint32_t byteOrder = field(7);  // 0: least significant byte first
  const std::uint32_t bitsPerPixel = field(11);
  const std::uint32_t bytesPerLine = field(12);
  const std::uint32_t colours = field(19);
  const bool rgb = field(14) == 0xFF0000 && field(15) == 0xFF00 && field(16) == 0xFF;
  const std::size_t start = headerSize + static_cast<std::size_t>(colours) * 12;
  if (bitsPerPixel != 32 || !rgb || width == 0 || bytesPerLine < width * 4 ||
      bytes.size() < start + static_cast<std::size_t>(bytesPerLine) * height) {
    return std::nullopt;
  }
  Picture picture;
  picture.width = static_cast<int>(width);
  picture.height = static_cast<int>(height);
  picture.pixels.reserve(static_cast<std::size_t>(width) * height);
  for (std::size_t y = 0; y < height; ++y) {
    for (std::size_t x = 0; x < width; ++x) {
      const std::size_t at = start + y * bytesPerLine + x * 4;
      std::uint32_t value = 0;
      for (std::size_t i = 0; i < 4; ++i) {
        const auto byte = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i]));
        value |= byteOrder == 0 ? byte << (8 * i) : byte << (8 * (3 - i));
      }
      picture.pixels.push_back(value & 0xFFFFFF);
    }
  }
  return picture;
}

}  // namespace vorpax::support
