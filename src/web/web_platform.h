#pragma once
// Everything the page's program runs on, put together: the display that draws
// into the page's canvas, the speaker with its beep, the files kept on the
// page, a system that starts no program, and the real-time pacer, which waits
// on the page for keys and hands them to the keyboard at its calls. The page
// itself is the worker's bridge (web_bridge.h), or a stand-in in the tests.

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "audio/beeping_speaker.h"
#include "headless/memory_files.h"
#include "live/live_pacer.h"
#include "picture/font.h"
#include "platform/key_event.h"
#include "platform/platform.h"
#include "web/web_display.h"
#include "web/web_input.h"
#include "web/web_page.h"
#include "web/web_speaker.h"
#include "web/web_system.h"

namespace vorpax {

class WebPlatform {
 public:
  // Reads the console font from its PSF bytes and puts the platform together
  // on the page; the page's keys go to `keys`, handed over by the pacer. Fails
  // (empty, one line saying why in `error`) when the font cannot be read.
  static std::unique_ptr<WebPlatform> open(WebPage& page, std::span<const std::uint8_t> fontBytes,
                                           KeySink& keys, std::string& error);

  WebPlatform(const WebPlatform&) = delete;
  WebPlatform& operator=(const WebPlatform&) = delete;

  Platform platform() { return Platform{display_, beeper_, pacer_, files_, system_, frontend_}; }

 private:
  WebPlatform(WebPage& page, const CodePageFont& font, KeySink& keys);
  PacerWorld world(KeySink& keys);

  WebPage& page_;
  CodePageFont font_;
  WebDisplay display_;
  WebSpeaker speaker_;
  BeepingSpeaker beeper_;
  MemoryFiles files_;
  WebSystem system_;
  WebFrontend frontend_;
  WebKeys keys_;
  LivePacer pacer_;  // last: its world uses the others
};

}  // namespace vorpax
