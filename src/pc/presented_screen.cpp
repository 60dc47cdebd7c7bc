/*
 * Passes the newest screen from a presenting thread to a drawing one: present() overwrites the
 * kept copy, so of several screens presented between two takes just the last is drawn.
 */
#include "pc/presented_screen.h"

namespace vorpax {

bool PresentedScreen::present(const Lock&, const ScreenView& view) {
  if (!copyScreen(copy_, view)) return false;
  changed_ = true;
  return true;
}

void PresentedScreen::redrawAll(const Lock&) {
  redrawAll_ = true;
}

bool PresentedScreen::pending(const Lock&) const {
  return changed_ || redrawAll_;
}

PresentedScreen::Taken PresentedScreen::take(const Lock&, ScreenCopy& drawing) {
  const Taken taken{changed_, redrawAll_};
  if (changed_) drawing = copy_;
  changed_ = false;
  redrawAll_ = false;
  return taken;
}

}  // namespace vorpax
