#pragma once
// The display: shows the text screen's cells and cursor. The console keeps the
// grid itself and presents a view of it whenever the screen should be shown.

#include <cstdint>
#include <span>

namespace vorpax {

inline constexpr int kScreenRows = 25;
inline constexpr int kMaxColumns = 80;

// One character cell: a code-page-437 code and a PC colour attribute byte
// (bit 7 blink, bits 6..4 background, bits 3..0 foreground).
struct Cell {
  std::uint8_t code = 32;
  std::uint8_t attribute = 0x07;
  friend bool operator==(const Cell&, const Cell&) = default;
};

enum class CursorShape : std::uint8_t {
  Normal,  // scan line 7 only: the bottom line of the cell
  Insert,  // scan lines 4 to 7: the lower half of the cell
};

struct ScreenView {
  int width = 80;               // 40 or 80
  std::span<const Cell> cells;  // kScreenRows * width cells, row by row
  int cursorRow = 1;            // 1..25
  int cursorColumn = 1;         // 1..width, where the cursor is drawn
  bool cursorShown = false;     // drawn: switched on, or line input's cursor
  CursorShape cursorShape = CursorShape::Normal;
  int border = 0;  // colour of the border area, 0..15
  // A character went into the last column: the next one goes to the next row.
  // The cursor is drawn in the last column meanwhile.
  bool wrapPending = false;
  bool cursorSwitchedOn = false;  // the program's own switch (locate's visibility)
};

class Display {
 public:
  virtual ~Display() = default;
  virtual void present(const ScreenView& view) = 0;
};

}  // namespace vorpax
