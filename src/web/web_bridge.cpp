/*
 * Joins the run, which lives in a worker, to the page's script. Input comes through the shared
 * Int32Array: the run waits on its signal count, then takeEvents copies out the waiting event
 * slots and publishes how far it has read. Output goes the other way, as calls on
 * Module.vorpaxPage with data copied out of the module's memory. waitForSignal compares against
 * the count that takeEvents last read, so the two belong in turn.
 */
#include "web/web_bridge.h"

#include <emscripten/emscripten.h>

#include <algorithm>
#include <array>

// The worker's script sets Module.vorpaxPage before the run (vorpax-worker.js):
// `control`, the Int32Array it shares with the page (web_protocol.h); and
// `frame(frame)`, `sound(kind, step, divisor)`, `soundWanted()`, `file(name,
// bytes)`, `error(text)`, `recorded(line)`, `replay(progress)` and
// `badReplay(text)`, which it sends on as messages to the page and to the
// speaker's worklet.

EM_JS(int, vorpaxJsLoad, (int word), { return Atomics.load(Module.vorpaxPage.control, word); });

EM_JS(void, vorpaxJsStore, (int word, int value),
      { Atomics.store(Module.vorpaxPage.control, word, value); });

// Atomics.wait compares the word with `seen` and goes to sleep as one step, so a change just
// before the wait is not missed: it returns "not-equal" at once. That and a wake-up both give 1;
// only a timeout gives 0. The whole worker thread blocks meanwhile.
EM_JS(int, vorpaxJsWait, (int word, int seen, double milliseconds), {
  return Atomics.wait(Module.vorpaxPage.control, word, seen, milliseconds) == "timed-out" ? 0 : 1;
});

// Pointers arrive as byte addresses, so >> 2 makes them indices into HEAP32. The pixels are sliced
// because the .buffer of a mere view would be the module's entire memory.
EM_JS(void, vorpaxJsShowFrame,
      (int width, int height, const int* layout, const int* rects, int count,
       const unsigned char* rgba, int bytes),
      {
        const l = layout >> 2;
        const where = {
          columns : HEAP32[l],
          left : HEAP32[l + 1],
          top : HEAP32[l + 2],
          areaWidth : HEAP32[l + 3],
          areaHeight : HEAP32[l + 4]
        };
        const list = [];
        for (let i = 0; i < count; i++) {
          // Four ints a rectangle: the third one starts 8 ints after the first.
          const r = (rects >> 2) + i * 4;
          list.push([ HEAP32[r], HEAP32[r + 1], HEAP32[r + 2], HEAP32[r + 3] ]);
        }
        const pixels = HEAPU8.slice(rgba, rgba + bytes).buffer;
        Module.vorpaxPage.frame({width, height, layout : where, rects : list, pixels});
      });

// The request for sound follows the event that caused it, and only if that event came after
// silence.
EM_JS(void, vorpaxJsPlaySound, (int kind, double step, int divisor, int afterSilence), {
  Module.vorpaxPage.sound(kind, step, divisor);
  if (afterSilence) Module.vorpaxPage.soundWanted();
});

// Each byte of the name becomes one character, with no UTF-8 decoding. The contents are copied, so
// they outlive the caller's string.
EM_JS(void, vorpaxJsStoreFile,
      (const char* name, int nameLength, const unsigned char* data, int size), {
        let text = "";
        for (let i = 0; i < nameLength; i++)
          text += String.fromCharCode(HEAPU8[name + i]);
        const bytes = HEAPU8.slice(data, data + size);
        Module.vorpaxPage.file(text, bytes);
      });

// The length is passed because a string_view need not end in a zero byte.
EM_JS(void, vorpaxJsReportError, (const char* text, int length), {
  let line = "";
  for (let i = 0; i < length; i++)
    line += String.fromCharCode(HEAPU8[text + i]);
  Module.vorpaxPage.error(line);
});

// A recording's line is ASCII: a character a byte.
EM_JS(void, vorpaxJsRecordLine, (const char* text, int length), {
  let line = "";
  for (let i = 0; i < length; i++)
    line += String.fromCharCode(HEAPU8[text + i]);
  Module.vorpaxPage.recorded(line);
});

EM_JS(void, vorpaxJsShowReplay, (double ticks, double endTicks, int paused, int speed),
      { Module.vorpaxPage.replay({ticks, endTicks, paused : paused != 0, speed}); });

EM_JS(void, vorpaxJsRefuseReplay, (const char* text, int length), {
  let line = "";
  for (let i = 0; i < length; i++)
    line += String.fromCharCode(HEAPU8[text + i]);
  Module.vorpaxPage.badReplay(line);
});

namespace vorpax {

namespace {

// A deadline already past gives 0, so a wait then only checks its word and returns. Fractions of a
// millisecond are kept.
double millisecondsUntil(WebTime until, WebTime now) {
  if (until <= now) return 0;
  return std::chrono::duration<double, std::milli>(until - now).count();
}

}  // namespace

WebTime JsPage::now() {
  return std::chrono::steady_clock::now();  // performance.now() in a worker
}

// True also when the count has changed since the last takeEvents, even if the deadline is past.
// Until takeEvents reads the new count, further calls return true at once.
bool JsPage::waitForSignal(WebTime until) {
  return vorpaxJsWait(kSignalsWord, signalsSeen_, millisecondsUntil(until, now())) != 0;
}

// Waits on kSleepWord and not on the signal count, so that a new count does not cut the sleep
// short. The sleep needs that word to hold 0.
void JsPage::sleepUntil(WebTime until) {
  const double milliseconds = millisecondsUntil(until, now());
  if (milliseconds > 0) vorpaxJsWait(kSleepWord, 0, milliseconds);
}

std::vector<PageEvent> JsPage::takeEvents() {
  // The count is read before the slots: a signal after it wakes the next wait.
  signalsSeen_ = vorpaxJsLoad(kSignalsWord);
  // The counts run on past 2^31, wrapping: a count modulo kSlots is its slot.
  const auto written = static_cast<std::uint32_t>(vorpaxJsLoad(kWrittenWord));
  // Unsigned and compared with !=, the counts work across the wrap: from 4 294 967 295 to 1 two
  // events are taken. kSlots must divide 2^32, or the slot would jump at the wrap.
  auto taken = static_cast<std::uint32_t>(vorpaxJsLoad(kTakenWord));
  std::vector<PageEvent> events;
  std::array<std::int32_t, kSlotWords> words{};
  while (taken != written && events.size() < static_cast<std::size_t>(kSlots)) {
    const int slot = kSharedHeaderWords + static_cast<int>(taken % kSlots) * kSlotWords;
    for (int i = 0; i < kSlotWords; ++i)
      words[static_cast<std::size_t>(i)] = vorpaxJsLoad(slot + i);
    events.push_back(pageEventOfSlot(words.data()));
    ++taken;
  }
  // Stored only after the slots are copied out: a writer going by this count could otherwise
  // overwrite one still being read.
  vorpaxJsStore(kTakenWord, static_cast<std::int32_t>(taken));
  return events;
}

PictureSize JsPage::pictureSize() {
  // The picture renderer takes any size, however small.
  return PictureSize{std::max(vorpaxJsLoad(kCanvasWidthWord), 1),
                     std::max(vorpaxJsLoad(kCanvasHeightWord), 1)};
}

void JsPage::showFrame(const WebFrame& frame) {
  std::vector<int> rects;
  rects.reserve(frame.rects.size() * 4);
  for (const PixelRect& r : frame.rects)
    rects.insert(rects.end(), {r.x, r.y, r.width, r.height});
  const PictureLayout& l = frame.layout;
  // The order is the one in which vorpaxJsShowFrame reads the five ints; change both together.
  const std::array<int, 5> layout = {l.columns, l.left, l.top, l.areaWidth, l.areaHeight};
  // The count is of rectangles, not ints. The local arrays may die after the call, since the
  // script has copied their values by then.
  vorpaxJsShowFrame(frame.width, frame.height, layout.data(), rects.data(),
                    static_cast<int>(frame.rects.size()), frame.rgba.data(),
                    static_cast<int>(frame.rgba.size()));
}

// The step crosses as a double, which holds whole numbers exactly up to 2^53.
void JsPage::playSound(const PageSound& event) {
  vorpaxJsPlaySound(event.kind == PageSound::Kind::Tone ? kToneSound : kOffSound,
                    static_cast<double>(event.step), event.divisor, event.afterSilence ? 1 : 0);
}

void JsPage::storeFile(const std::string& name, const std::string& bytes) {
  vorpaxJsStoreFile(name.data(), static_cast<int>(name.size()),
                    reinterpret_cast<const unsigned char*>(bytes.data()),
                    static_cast<int>(bytes.size()));
}

void JsPage::reportError(std::string_view text) {
  vorpaxJsReportError(text.data(), static_cast<int>(text.size()));
}

void JsPage::recordLine(std::string_view line) {
  vorpaxJsRecordLine(line.data(), static_cast<int>(line.size()));
}

void JsPage::showReplay(const ReplayProgress& progress) {
  vorpaxJsShowReplay(static_cast<double>(progress.ticks), static_cast<double>(progress.endTicks),
                     progress.paused ? 1 : 0, progress.speed);
}

void JsPage::refuseReplay(std::string_view why) {
  vorpaxJsRefuseReplay(why.data(), static_cast<int>(why.size()));
}

}  // namespace vorpax
