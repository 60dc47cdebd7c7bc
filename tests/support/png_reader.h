#pragma once
// A PNG file read back through libpng's own reader, as 0x00RRGGBB pixels: a
// reader the project's writer does not share.

#include <png.h>

#include <optional>
#include <string>
#include <vector>

#include "picture/picture.h"

namespace vorpax::support {

inline std::optional<Picture> readPng(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return std::nullopt;
  image.format = PNG_FORMAT_RGB;
  std::vector<png_byte> bytes(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr) == 0) return std::nullopt;
  Picture picture;
  picture.width = static_cast<int>(image.width);
  picture.height = static_cast<int>(image.height);
  for (std::size_t i = 0; i + 2 < bytes.size(); i += 3)
    picture.pixels.push_back(static_cast<Pixel>(bytes[i]) << 16 |
                             static_cast<Pixel>(bytes[i + 1]) << 8 | bytes[i + 2]);
  return picture;
}

}  // namespace vorpax::support
