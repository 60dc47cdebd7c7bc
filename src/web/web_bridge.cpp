#include "web/web_bridge.h"

#include <emscripten/emscripten.h>

#include <algorithm>
#include <array>

// The worker's script sets Module.vorpaxPage before the run: `control`, the
// shared Int32Array; `post(message, transfer)`, to the page; `audio`, the
// MessagePort of the page's audio worklet.

EM_JS(int, vorpaxJsSignals, (), { return Atomics.load(Module.vorpaxPage.control, 0); });

EM_JS(int, vorpaxJsWait, (int seen, double milliseconds), {
  return Atomics.wait(Module.vorpaxPage.control, 0, seen, milliseconds) == "timed-out" ? 0 : 1;
});

EM_JS(void, vorpaxJsSleep, (double milliseconds),
      { Atomics.wait(Module.vorpaxPage.control, 5, 0, milliseconds); });

EM_JS(int, vorpaxJsTakeSlots, (int* out, int capacity), {
  const control = Module.vorpaxPage.control;
  const written = Atomics.load(control, 1);
  let taken = Atomics.load(control, 2);
  let count = 0;
  while (taken != written && count < capacity) {
    const slot = 8 + (taken & 63) * 12;
    for (let i = 0; i < 12; i++)
      HEAP32[(out >> 2) + count * 12 + i] = Atomics.load(control, slot + i);
    taken = (taken + 1) | 0;
    count++;
  }
  Atomics.store(control, 2, taken);
  return count;
});

EM_JS(int, vorpaxJsCanvasWidth, (), { return Atomics.load(Module.vorpaxPage.control, 3); });
EM_JS(int, vorpaxJsCanvasHeight, (), { return Atomics.load(Module.vorpaxPage.control, 4); });

EM_JS(void, vorpaxJsShowFrame,
      (int width, int height, const int* layout, const int* rects, int count,
       const unsigned char* rgba, int bytes),
      {
        const l = layout >> 2;
        const where = {
          columns : HEAP32[l],
          scale : HEAP32[l + 1],
          left : HEAP32[l + 2],
          top : HEAP32[l + 3],
          areaWidth : HEAP32[l + 4],
          areaHeight : HEAP32[l + 5]
        };
        const list = [];
        for (let i = 0; i < count; i++) {
          const r = (rects >> 2) + i * 4;
          list.push([ HEAP32[r], HEAP32[r + 1], HEAP32[r + 2], HEAP32[r + 3] ]);
        }
        const pixels = HEAPU8.slice(rgba, rgba + bytes).buffer;
        Module.vorpaxPage.post(
            {type : "frame", width, height, layout : where, rects : list, pixels}, [pixels]);
      });

EM_JS(void, vorpaxJsPlaySound, (int kind, double step, int divisor, int afterSilence), {
  Module.vorpaxPage.sound({k : kind, s : step, d : divisor});
  if (afterSilence) Module.vorpaxPage.post({type : "sound-wanted"});
});

EM_JS(void, vorpaxJsStoreFile,
      (const char* name, int nameLength, const unsigned char* data, int size), {
        let text = "";
        for (let i = 0; i < nameLength; i++)
          text += String.fromCharCode(HEAPU8[name + i]);
        const bytes = HEAPU8.slice(data, data + size);
        Module.vorpaxPage.post({type : "file", name : text, bytes}, [bytes.buffer]);
      });

EM_JS(void, vorpaxJsReportError, (const char* text, int length), {
  let line = "";
  for (let i = 0; i < length; i++)
    line += String.fromCharCode(HEAPU8[text + i]);
  Module.vorpaxPage.post({type : "error", text : line});
});

namespace vorpax {

namespace {

double millisecondsUntil(WebTime until, WebTime now) {
  if (until <= now) return 0;
  return std::chrono::duration<double, std::milli>(until - now).count();
}

}  // namespace

WebTime JsPage::now() {
  return std::chrono::steady_clock::now();  // performance.now() in a worker
}

bool JsPage::waitForSignal(WebTime until) {
  return vorpaxJsWait(signalsSeen_, millisecondsUntil(until, now())) != 0;
}

void JsPage::sleepUntil(WebTime until) {
  const double milliseconds = millisecondsUntil(until, now());
  if (milliseconds > 0) vorpaxJsSleep(milliseconds);
}

std::vector<PageEvent> JsPage::takeEvents() {
  // The count is read before the slots: a signal after it wakes the next wait.
  signalsSeen_ = vorpaxJsSignals();
  std::array<std::int32_t, kSlots * kSlotWords> words{};
  const int count = vorpaxJsTakeSlots(words.data(), kSlots);
  std::vector<PageEvent> events;
  events.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i)
    events.push_back(pageEventOfSlot(words.data() + i * kSlotWords));
  return events;
}

PictureSize JsPage::pictureSize() {
  // The picture renderer takes any size; a page not laid out yet gives the smallest.
  return PictureSize{std::max(vorpaxJsCanvasWidth(), 320), std::max(vorpaxJsCanvasHeight(), 240)};
}

void JsPage::showFrame(const WebFrame& frame) {
  std::vector<int> rects;
  rects.reserve(frame.rects.size() * 4);
  for (const PixelRect& r : frame.rects)
    rects.insert(rects.end(), {r.x, r.y, r.width, r.height});
  const PictureLayout& l = frame.layout;
  const std::array<int, 6> layout = {l.columns, l.scale, l.left, l.top, l.areaWidth, l.areaHeight};
  vorpaxJsShowFrame(frame.width, frame.height, layout.data(), rects.data(),
                    static_cast<int>(frame.rects.size()), frame.rgba.data(),
                    static_cast<int>(frame.rgba.size()));
}

void JsPage::playSound(const PageSound& event) {
  vorpaxJsPlaySound(event.kind == PageSound::Kind::Tone ? 0 : 1, static_cast<double>(event.step),
                    event.divisor, event.afterSilence ? 1 : 0);
}

void JsPage::storeFile(const std::string& name, const std::string& bytes) {
  vorpaxJsStoreFile(name.data(), static_cast<int>(name.size()),
                    reinterpret_cast<const unsigned char*>(bytes.data()),
                    static_cast<int>(bytes.size()));
}

void JsPage::reportError(std::string_view text) {
  vorpaxJsReportError(text.data(), static_cast<int>(text.size()));
}

}  // namespace vorpax
