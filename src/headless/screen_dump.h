#pragma once
// The screen dump of a headless run, as UTF-8 text:
//   W R C V       width, cursor row, cursor column (W + 1 while a wrap is
//                 pending), whether the cursor is switched visible (0 or 1)
//   25 lines      the cells' codes, each shown as its code-page-437 glyph
//   25 lines      the cells' attribute bytes, two upper-case hex digits each

#include <string>

#include "platform/display.h"

namespace vorpax {

std::string screenDump(const ScreenView& view);

}  // namespace vorpax
