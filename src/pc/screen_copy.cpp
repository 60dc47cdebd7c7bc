/*
 * Copies a borrowed screen view into storage of its own, leaving it untouched when nothing
 * differs, and lends that storage out again as a view.
 */
#include "pc/screen_copy.h"

#include <algorithm>

namespace vorpax {

bool copyScreen(ScreenCopy& copy, const ScreenView& view) {
  // The smaller size bounds both the comparison and the copy, so a view with more cells than the
  // array cannot write past its end.
  const std::size_t count = std::min(view.cells.size(), copy.cells.size());
  const bool same =
      copy.width == view.width && copy.cursorRow == view.cursorRow &&
      copy.cursorColumn == view.cursorColumn && copy.cursorShown == view.cursorShown &&
      copy.cursorShape == view.cursorShape && copy.border == view.border &&
      copy.wrapPending == view.wrapPending && copy.cursorSwitchedOn == view.cursorSwitchedOn &&
      std::equal(view.cells.begin(), view.cells.begin() + static_cast<std::ptrdiff_t>(count),
                 copy.cells.begin());
  if (same) return false;
  copy.width = view.width;
  std::copy_n(view.cells.begin(), count, copy.cells.begin());
  copy.cursorRow = view.cursorRow;
  copy.cursorColumn = view.cursorColumn;
  copy.cursorShown = view.cursorShown;
  copy.cursorShape = view.cursorShape;
  copy.border = view.border;
  copy.wrapPending = view.wrapPending;
  copy.cursorSwitchedOn = view.cursorSwitchedOn;
  return true;
}

ScreenView viewOf(const ScreenCopy& copy) {
  ScreenView view;
  view.width = copy.width;
  // The span points into `copy` and owns nothing: the view is good only while the copy lives, and
  // it shows whatever is copied in later.
  view.cells =
      std::span<const Cell>(copy.cells.data(), static_cast<std::size_t>(kScreenRows * copy.width));
  view.cursorRow = copy.cursorRow;
  view.cursorColumn = copy.cursorColumn;
  view.cursorShown = copy.cursorShown;
  view.cursorShape = copy.cursorShape;
  view.border = copy.border;
  view.wrapPending = copy.wrapPending;
  view.cursorSwitchedOn = copy.cursorSwitchedOn;
  return view;
}

}  // namespace vorpax
