#include "web/web_input.h"

#include <algorithm>

namespace vorpax {

void collectPageEvents(WebKeys& keys, WebPage& page) {
  for (const PageEvent& event : page.takeEvents()) {
    if (event.kind == PageEvent::Kind::FocusLost) {
      forgetHeldKeys(keys.mapper);
      continue;
    }
    for (const KeyEvent& key : mapWebKey(keys.mapper, event.key))
      keys.waiting.push_back(key);
  }
}

bool waitForWebKey(WebKeys& keys, WebPage& page, WebDisplay& display,
                   std::chrono::nanoseconds timeout) {
  const WebTime deadline = page.now() + timeout;
  for (;;) {
    collectPageEvents(keys, page);
    if (!keys.waiting.empty()) return true;
    const WebTime now = page.now();
    if (now >= deadline) return false;
    const std::optional<WebTime> blink = display.nextChange(now);
    const WebTime until = blink ? std::min(*blink, deadline) : deadline;
    const bool signalled = page.waitForSignal(until);
    // A signal may be a new canvas size, and a blink frame may be due: the
    // renderer draws only what changed, so one refresh serves both.
    if (signalled || (blink && page.now() >= *blink)) display.refresh();
  }
}

void handOverKeys(WebKeys& keys, KeySink& keyboard) {
  while (!keys.waiting.empty()) {
    keyboard.keyDown(keys.waiting.front());
    keys.waiting.pop_front();
  }
}

}  // namespace vorpax
