#pragma once
// Everything the page's program runs on, put together: the display that draws
// into the page's canvas, the speaker with its beep, the files kept on the
// page, a system that starts no program, and the real-time pacer, which waits
// on the page for keys and hands them to the keyboard at its calls, telling
// the recording of each, holds the program while the page holds it
// (web_hold.h), and tells the page what the program waits for
// (web_input_pacer.h). A replay runs on the same display and speaker with a
// pacer of its own, its files kept nowhere but in memory (web_replay.h). The
// page itself is the worker's bridge (web_bridge.h), or a stand-in in the
// tests.

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "audio/beeping_speaker.h"
#include "headless/memory_files.h"
#include "live/key_inbox.h"
#include "live/live_pacer.h"
#include "picture/font.h"
#include "platform/key_event.h"
#include "platform/platform.h"
#include "web/web_display.h"
#include "web/web_input.h"
#include "web/web_input_pacer.h"
#include "web/web_page.h"
#include "web/web_speaker.h"
#include "web/web_system.h"

namespace vorpax {

// What a run asks of the platform besides the page.
struct WebRunOptions {
  // Told of every key the pacer hands over, with the program time it takes it
  // at: the recording of the game (web_recording.h). May be empty.
  KeyTaken keyTaken;
  // Whether each file the program puts in place goes to the page, which keeps
  // it in the browser's storage; a replay keeps nothing.
  bool keepFiles = true;
};

class WebPlatform {
 public:
  // Reads the console font from its PSF bytes and puts the platform together
  // on the page; the page's keys go to `keys`, handed over by the pacer. Fails
  // (empty, one line saying why in `error`) when the font cannot be read.
  static std::unique_ptr<WebPlatform> open(WebPage& page, std::span<const std::uint8_t> fontBytes,
                                           KeySink& keys, std::string& error,
                                           WebRunOptions options = {});

  WebPlatform(const WebPlatform&) = delete;
  WebPlatform& operator=(const WebPlatform&) = delete;

  Platform platform() { return platform(inputPacer_); }
  // The same with another pacer: a replay's.
  Platform platform(Pacer& pacer) {
    return Platform{display_, beeper_, pacer, files_, system_, frontend_};
  }
  WebDisplay& display() { return display_; }

 private:
  WebPlatform(WebPage& page, const CodePageFont& font, KeySink& keys, WebRunOptions options);
  PacerWorld world(KeySink& keys, KeyTaken keyTaken);

  WebPage& page_;
  CodePageFont font_;
  WebDisplay display_;
  WebSpeaker speaker_;
  BeepingSpeaker beeper_;
  MemoryFiles files_;
  WebSystem system_;
  WebFrontend frontend_;
  WebKeys keys_;
  ProgramHold hold_;
  LivePacer pacer_;  // its world uses the others
  WebInputPacer inputPacer_;
};

}  // namespace vorpax
