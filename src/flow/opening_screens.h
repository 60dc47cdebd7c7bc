#pragma once
// The screens that open a run, once per start of the program: the credits at the
// start-up width of 80 columns, the banner that switches to 40 columns, the
// instructions question and the instructions page.

#include "console/console.h"

namespace vorpax {

// Draws the credits and waits for any key.
void showCredits(Console& console);
// Draws the banner (colour text, 40 columns, colour 9 on 0, cursor and key line
// hidden), throws away the keys already typed and waits for space or Escape.
void showBanner(Console& console);
// Asks "DO YOU WANT INSTRUCTIONS": true only for "Y", "YES", "y" or "yes".
bool askInstructions(Console& console);
// The page of instructions, printed from the bottom row; returns after one key.
void showInstructions(Console& console);

}  // namespace vorpax
