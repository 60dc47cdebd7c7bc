// The game in a web page: the program runs in a Web Worker, which the page's
// script starts (src/web/page/). The worker calls vorpaxWebRun once, with the
// console font's uncompressed PSF bytes; it returns the program's exit code
// when the run ends. Keys come from the page through shared memory, frames,
// tones and the score file go to it as messages.

#include <emscripten/emscripten.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "audio/beeping_speaker.h"
#include "console/console.h"
#include "console/keyboard.h"
#include "console/program_control.h"
#include "flow/program_flow.h"
#include "live/live_pacer.h"
#include "picture/font.h"
#include "play/game_state.h"
#include "web/web_bridge.h"
#include "web/web_display.h"
#include "web/web_files.h"
#include "web/web_input.h"
#include "web/web_speaker.h"
#include "web/web_system.h"

namespace vorpax {
namespace {

// The exit code when the font the page sent is no console font.
constexpr int kExitNoFont = 1;

int runPage(std::span<const std::uint8_t> fontBytes) {
  JsPage page;
  std::string error;
  const std::optional<PsfFont> psf = parsePsf(fontBytes, error);
  if (!psf) {
    page.reportError("The console font cannot be read: " + error);
    return kExitNoFont;
  }
  const CodePageFont font = codePageFont(*psf);

  Keyboard keyboard;
  WebDisplay display(page, font);
  WebSpeaker speaker(page);
  BeepingSpeaker beeper(speaker);
  MemoryFiles files;
  keepFilesOnPage(files, page);
  WebSystem system(page);
  WebFrontend frontend;
  WebKeys keys;
  PacerWorld world;
  world.now = [&page] { return page.now(); };
  world.sleepUntil = [&page](PacerTime t) { page.sleepUntil(t); };
  world.waitForKey = [&](std::chrono::nanoseconds timeout) {
    return waitForWebKey(keys, page, display, timeout);
  };
  world.takeKeys = [&](ProgramTicks) {
    collectPageEvents(keys, page);
    handOverKeys(keys, keyboard);
  };
  LivePacer pacer(std::move(world));

  Console console{Platform{display, beeper, pacer, files, system, frontend}, keyboard};
  GameState state;
  return runToEnd(console, [&] { programFlow(console, state); });
}

}  // namespace
}  // namespace vorpax

extern "C" EMSCRIPTEN_KEEPALIVE int vorpaxWebRun(const std::uint8_t* font, int fontSize) {
  return vorpax::runPage({font, static_cast<std::size_t>(fontSize)});
}
