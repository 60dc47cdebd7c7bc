#pragma once
// A screen view as presented, owned: the console's cells may change right
// after present returns, so a display that draws later (on a thread of its
// own, or at the next frame) keeps a copy.

#include <array>

#include "platform/display.h"

namespace vorpax {

struct ScreenCopy {
  int width = 80;
  std::array<Cell, kScreenRows * kMaxColumns> cells{};
  int cursorRow = 1;
  int cursorColumn = 1;
  bool cursorShown = false;
  CursorShape cursorShape = CursorShape::Normal;
  int border = 0;
  bool wrapPending = false;
  bool cursorSwitchedOn = false;
};

// Copies the view; false when the copy already held exactly it.
bool copyScreen(ScreenCopy& copy, const ScreenView& view);
ScreenView viewOf(const ScreenCopy& copy);

}  // namespace vorpax
