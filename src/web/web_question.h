#pragma once
// Whether the line the program reads answers a yes/no question: the page then
// offers Y and N (its touch row, a gamepad's Y and X buttons). The program
// tells no frontend what it asks, so the question is read off the screen: the
// cursor's row holds the prompt, which says "(Y OR N)" or begins "DO YOU".

#include "pc/screen_copy.h"

namespace vorpax {

bool asksYesOrNo(const ScreenCopy& screen);

}  // namespace vorpax
