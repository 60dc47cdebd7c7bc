#include "web/web_input.h"

#include <algorithm>

#include "web/web_hold.h"

namespace vorpax {

void collectPageEvents(WebKeys& keys, WebPage& page) {
  for (const PageEvent& event : page.takeEvents()) {
    if (event.kind == PageEvent::Kind::FocusLost) {
      forgetHeldKeys(keys.mapper);
      continue;
    }
    if (event.kind != PageEvent::Kind::Key) continue;  // a replay's control: no game's
    for (const KeyEvent& key : mapWebKey(keys.mapper, event.key))
      keys.waiting.keyDown(key);
  }
}

bool waitForWebKey(WebKeys& keys, WebPage& page, WebDisplay& display,
                   std::chrono::nanoseconds timeout, ProgramHold* hold) {
  const WebTime deadline = page.now() + timeout;
  for (;;) {
    if (hold) noteWebHold(*hold, page);
    collectPageEvents(keys, page);
    // A wait of no time: whether a key event waits.
    if (keys.waiting.waitForEvent(std::chrono::nanoseconds::zero())) return true;
    // Whatever woke the wait, or came with the events just taken (a new canvas
    // size, a blink frame that is due), is drawn before the next one: the
    // renderer sends only what changed.
    display.refresh();
    const WebTime now = page.now();
    if (now >= deadline) return false;
    const std::optional<WebTime> blink = display.nextChange(now);
    page.waitForSignal(blink ? std::min(*blink, deadline) : deadline);
  }
}

}  // namespace vorpax
