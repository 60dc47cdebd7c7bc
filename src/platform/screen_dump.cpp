/*
 * Writes a text screen out as text: a line with width, cursor row, column and visibility, then the
 * characters in UTF-8, then the attributes in hex, row by row.
 */
#include "platform/screen_dump.h"

#include "platform/cp437.h"

namespace vorpax {

std::string screenDump(const TextScreen& screen) {
  std::string dump = std::to_string(screen.width) + ' ' + std::to_string(screen.cursorRow) + ' ' +
                     std::to_string(screen.cursorColumn) + ' ' +
                     (screen.cursorVisible ? "1" : "0") + '\n';
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= screen.width; ++column) {
      dump += cp437Utf8(cellAt(screen, row, column).code);
    }
    dump += '\n';
  }
  constexpr char kHex[] = "0123456789ABCDEF";
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= screen.width; ++column) {
      std::uint8_t attribute = cellAt(screen, row, column).attribute;
      // The unsigned byte keeps both indexes within 0 to 15; attribute 0x1E gives "1E", so these
      // rows are two digits per cell.
      dump += kHex[attribute >> 4];
      dump += kHex[attribute & 0xF];
    }
    dump += '\n';
  }
  return dump;
}

}  // namespace vorpax
