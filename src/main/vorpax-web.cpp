// The game in a web page: the program runs in a Web Worker, which the page's
// script starts (src/web/page/). The worker calls vorpaxWebRun once, with the
// console font's uncompressed PSF bytes; it returns the program's exit code
// when the run ends. Keys come from the page through shared memory, frames,
// tones and the score file go to it as messages.

#include <emscripten/emscripten.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "console/console.h"
#include "console/keyboard.h"
#include "console/program_control.h"
#include "flow/program_flow.h"
#include "play/game_state.h"
#include "web/web_bridge.h"
#include "web/web_platform.h"

namespace vorpax {
namespace {

// The exit code when the font the page sent is no console font.
constexpr int kExitNoFont = 1;

int runPage(std::span<const std::uint8_t> fontBytes) {
  JsPage page;
  Keyboard keyboard;
  std::string error;
  const std::unique_ptr<WebPlatform> web = WebPlatform::open(page, fontBytes, keyboard, error);
  if (!web) {
    page.reportError(error);
    return kExitNoFont;
  }
  Console console{web->platform(), keyboard};
  GameState state;
  return runToEnd(console, [&] { programFlow(console, state); });
}

}  // namespace
}  // namespace vorpax

extern "C" EMSCRIPTEN_KEEPALIVE int vorpaxWebRun(const std::uint8_t* font, int fontSize) {
  return vorpax::runPage({font, static_cast<std::size_t>(fontSize)});
}
