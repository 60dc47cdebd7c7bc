#pragma once
// The cells of a headless screen dump read back: each glyph to its code-page
// code, each attribute byte from its hex digits.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "pc/cp437.h"
#include "platform/display.h"

namespace vorpax::support {

// The cells of a screen dump: each glyph back to its code, each attribute byte.
inline std::vector<Cell> cellsOf(const std::vector<std::string>& dump, int width) {
  std::map<std::string, std::uint8_t> codes;
  for (int code = 255; code >= 0; --code)
    codes[std::string(cp437Utf8(static_cast<std::uint8_t>(code)))] =
        static_cast<std::uint8_t>(code);
  std::vector<Cell> cells;
  for (int row = 1; row <= kScreenRows; ++row) {
    const std::string& glyphs = dump[static_cast<std::size_t>(row)];
    const std::string& attributes = dump[static_cast<std::size_t>(kScreenRows + row)];
    std::size_t at = 0;
    for (int column = 0; column < width; ++column) {
      std::size_t length = 1;
      const auto lead = static_cast<unsigned char>(glyphs[at]);
      if (lead >= 0xF0)
        length = 4;
      else if (lead >= 0xE0)
        length = 3;
      else if (lead >= 0xC0)
        length = 2;
      Cell cell;
      cell.code = codes.at(glyphs.substr(at, length));
      cell.attribute = static_cast<std::uint8_t>(
          std::stoi(attributes.substr(static_cast<std::size_t>(column) * 2, 2), nullptr, 16));
      cells.push_back(cell);
      at += length;
    }
  }
  return cells;
}

}  // namespace vorpax::support
