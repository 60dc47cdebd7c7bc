/*
 * Writes a screen as text in three parts: a line on the width and cursor, then two passes over the
 * same cells, first their glyphs and then their attributes.
 */
#include "headless/screen_dump.h"

#include "pc/cp437.h"

namespace vorpax {

std::string screenDump(const ScreenView& view) {
  const int column = view.wrapPending ? view.width + 1 : view.cursorColumn;
  std::string dump = std::to_string(view.width) + ' ' + std::to_string(view.cursorRow) + ' ' +
                     std::to_string(column) + ' ' + (view.cursorSwitchedOn ? "1" : "0") + '\n';
  // Rows and columns count from 1 and cells lie row by row: at width 80, row 2, column 1 is cell
  // 80.
  const auto cellAt = [&](int row, int column) {
    return view.cells[static_cast<std::size_t>((row - 1) * view.width + (column - 1))];
  };
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int c = 1; c <= view.width; ++c) {
      dump += cp437Utf8(cellAt(row, c).code);
    }
    dump += '\n';
  }
  constexpr char kHex[] = "0123456789ABCDEF";
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int c = 1; c <= view.width; ++c) {
      // High half first: 0x1F becomes "1F".
      std::uint8_t attribute = cellAt(row, c).attribute;
      dump += kHex[attribute >> 4];
      dump += kHex[attribute & 0xF];
    }
    dump += '\n';
  }
  return dump;
}

}  // namespace vorpax
