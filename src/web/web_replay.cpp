#include "web/web_replay.h"

#include <algorithm>

namespace vorpax {

ReplayWorld replayWorldOf(WebPage& page, WebDisplay& display) {
  ReplayWorld world;
  world.now = [&page] { return page.now(); };
  world.waitUntil = [&page, &display](WebTime until) {
    // Whatever woke the last wait (a new canvas size, a blink frame that is
    // due) is drawn before the next: the renderer sends only what changed.
    display.refresh();
    const std::optional<WebTime> blink = display.nextChange(page.now());
    page.waitForSignal(blink ? std::min(*blink, until) : until);
  };
  world.takeEvents = [&page] { return page.takeEvents(); };
  world.show = [&page](const ReplayProgress& progress) { page.showReplay(progress); };
  return world;
}

namespace {

ScriptedPacer& withEvents(ScriptedPacer& pacer, const ReplayScript& script) {
  for (const ScriptEvent& event : *script.events)
    pacer.push(event);
  return pacer;
}

}  // namespace

WebReplay::WebReplay(WebPage& page, WebPlatform& web, KeySink& keyboard, const ReplayScript& script)
    : web_(web),
      script_(keyboard),
      pacer_(withEvents(script_, script), replayWorldOf(page, web.display()), script.endTicks) {}

}  // namespace vorpax
