/*
 * Takes the text before the first "? " on the cursor's row as the prompt and tests its wording.
 */
#include "web/web_question.h"

#include <string>

namespace vorpax {

bool asksYesOrNo(const ScreenCopy& screen) {
  if (screen.cursorRow < 1 || screen.cursorRow > kScreenRows) return false;
  std::string row;
  // Rows count from 1: row 3 of an 80-column screen starts at cell 160.
  const auto first = static_cast<std::size_t>((screen.cursorRow - 1) * screen.width);
  for (std::size_t i = 0; i < static_cast<std::size_t>(screen.width); ++i)
    row.push_back(static_cast<char>(screen.cells[first + i].code));
  const std::size_t asked = row.find("? ");
  if (asked == std::string::npos) return false;
  const std::string prompt = row.substr(0, asked);
  return prompt.find("(Y OR N)") != std::string::npos || prompt.starts_with("DO YOU ");
}

}  // namespace vorpax
