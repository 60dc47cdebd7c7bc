#pragma once
// The keys from the page on their way to the console's keyboard: mapped to the
// PC's key-down events as they are taken from the page, they wait in a
// KeyInbox, as every live frontend's keys do, until the pacer hands them over
// at a defined program time (keyHandOver). While the program waits for a key,
// the worker blocks on the page and wakes only for a key, a new canvas size or
// a frame at which something blinks.

#include <chrono>

#include "live/key_inbox.h"
#include "live/live_pacer.h"
#include "platform/key_event.h"
#include "web/web_display.h"
#include "web/web_keys.h"
#include "web/web_page.h"

namespace vorpax {

struct WebKeys {
  WebKeyMapper mapper;
  KeyInbox waiting;
};

// Takes what the page has handed over: keys are mapped, a lost focus drops
// what a press had left half done (an Alt code), a replay's controls are
// dropped (a game has none).
void collectPageEvents(WebKeys& keys, WebPage& page);

// Blocks until a key event waits or the timeout passes (true when one waits),
// drawing the blink's frames and the canvas's new sizes meanwhile, and noting
// in `hold` (when given) each change of the page's hold as it wakes.
bool waitForWebKey(WebKeys& keys, WebPage& page, WebDisplay& display,
                   std::chrono::nanoseconds timeout, ProgramHold* hold = nullptr);

}  // namespace vorpax
