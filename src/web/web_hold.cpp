#include "web/web_hold.h"

namespace vorpax {
namespace {

// A held page with nothing blinking still wakes the worker now and then.
constexpr std::chrono::hours kLongWait{1};

}  // namespace

void noteWebHold(ProgramHold& hold, WebPage& page) {
  hold.setHeld(page.held(), page.now());
}

void waitWhileWebHeld(ProgramHold& hold, WebPage& page, WebDisplay& display) {
  for (;;) {
    noteWebHold(hold, page);
    if (!hold.held()) return;
    display.refresh();
    const WebTime now = page.now();
    const std::optional<WebTime> blink = display.nextChange(now);
    page.waitForSignal(blink ? *blink : now + kLongWait);
  }
}

}  // namespace vorpax
