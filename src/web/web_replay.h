#pragma once
// A recording replayed in the page, as --replay plays one natively: the
// recording's keys reach the keyboard from a scripted pacer that the replay
// pacer keeps at the recording's pace on the page's clock, on the page's
// display and speaker; the page's keys reach nothing (the page sends only the
// replay's controls), the files stay in memory (nothing is kept on the page)
// and, as in any run on the page, no program is started.
//
//   WebReplay replay(page, *web, keyboard, script);  // web opened with keepFiles false
//   Console console{replay.platform(), keyboard};

#include "headless/headless.h"
#include "platform/platform.h"
#include "web/web_page.h"
#include "web/web_platform.h"
#include "web/web_replay_pacer.h"
#include "web/web_replay_script.h"

namespace vorpax {

// The replay pacer's world on the page: its clock, its waits (the display
// keeps the blink and the canvas's size drawn meanwhile), its events, and the
// replay's progress told to it.
ReplayWorld replayWorldOf(WebPage& page, WebDisplay& display);

class WebReplay {
 public:
  // `script` must have events (readReplayScript found it replayable).
  WebReplay(WebPage& page, WebPlatform& web, KeySink& keyboard, const ReplayScript& script);
  WebReplay(const WebReplay&) = delete;
  WebReplay& operator=(const WebReplay&) = delete;

  Platform platform() { return web_.platform(pacer_); }
  const WebReplayPacer& pacer() const { return pacer_; }

 private:
  WebPlatform& web_;
  ScriptedPacer script_;
  WebReplayPacer pacer_;
};

// Ignores the page's keys: a replay takes its keys from the recording.
struct NoPageKeys final : KeySink {
  void keyDown(const KeyEvent&) override {}
};

}  // namespace vorpax
