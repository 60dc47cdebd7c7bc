#pragma once
// The page's hold: while the player holds the program (the page hidden or
// unfocused, or paused with the Pause key), the pacer blocks it at its next
// pace or wait and program time stands still, as the terminal holds it while
// it is too small. The worker notes each change of the page's word when it
// wakes (the page signals it), so that the time held is left out of real time.

#include <chrono>

#include "live/live_pacer.h"
#include "web/web_display.h"
#include "web/web_page.h"

namespace vorpax {

// Notes in `hold` whether the page holds the program now.
void noteWebHold(ProgramHold& hold, WebPage& page);

// Blocks while the page holds the program, drawing the canvas's new sizes and
// the blink meanwhile; returns at once when it does not.
void waitWhileWebHeld(ProgramHold& hold, WebPage& page, WebDisplay& display);

}  // namespace vorpax
