#include "console/text_screen.h"

namespace vorpax {

Cell& cellAt(TextScreen& screen, int row, int column) {
  return screen.cells[static_cast<std::size_t>((row - 1) * screen.width + (column - 1))];
}

const Cell& cellAt(const TextScreen& screen, int row, int column) {
  return screen.cells[static_cast<std::size_t>((row - 1) * screen.width + (column - 1))];
}

Text rowText(const TextScreen& screen, int row) {
  Text text;
  for (int column = 1; column <= screen.width; ++column) {
    text.push_back(static_cast<char>(cellAt(screen, row, column).code));
  }
  return text;
}

ScreenView screenView(const TextScreen& screen) {
  ScreenView view;
  view.width = screen.width;
  view.cells = std::span<const Cell>(screen.cells.data(),
                                     static_cast<std::size_t>(kScreenRows * screen.width));
  view.cursorRow = screen.cursorRow;
  view.cursorColumn = screen.cursorColumn > screen.width ? screen.width : screen.cursorColumn;
  view.cursorShown = screen.cursorVisible || screen.editCursor != EditCursor::None;
  view.cursorShape =
      screen.editCursor == EditCursor::Insert ? CursorShape::Insert : CursorShape::Normal;
  view.border = screen.border;
  return view;
}

}  // namespace vorpax
