// The game in a web page: the program runs in a Web Worker, which the page's
// script starts (src/web/page/). The worker calls vorpaxWebRun once, with the
// console font's uncompressed PSF bytes and, to replay one, a recording's
// bytes; it returns the program's exit code when the run ends. Keys come from
// the page through shared memory, frames, tones, the score file and the
// recording's lines go to it as messages.
//
// A game is recorded as it is played (web/web_recording.h). A replay plays
// the recording at its pace with the page's controls (web/web_replay.h),
// keeps no file and starts nothing; a recording that cannot be replayed is
// refused, in one line, before anything is shown.

#include <emscripten/emscripten.h>

#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/keyboard.h"
#include "console/program_control.h"
#include "flow/program_flow.h"
#include "play/game_state.h"
#include "web/web_bridge.h"
#include "web/web_platform.h"
#include "web/web_recording.h"
#include "web/web_replay.h"

namespace vorpax {
namespace {

// The exit code when the font the page sent is no console font.
constexpr int kExitNoFont = 1;
// The exit code when the recording to replay cannot be replayed.
constexpr int kExitBadRecording = 2;

int runProgram(Console& console) {
  GameState state;
  return runToEnd(console, [&] { programFlow(console, state); });
}

int playOnPage(JsPage& page, std::span<const std::uint8_t> fontBytes) {
  Keyboard keyboard;
  std::string error;
  const std::unique_ptr<WebPlatform> web = WebPlatform::open(
      page, fontBytes, keyboard, error, {.keyTaken = recordOnPage(page, std::time(nullptr))});
  if (!web) {
    page.reportError(error);
    return kExitNoFont;
  }
  Console console{web->platform(), keyboard};
  return runProgram(console);
}

int replayOnPage(JsPage& page, std::span<const std::uint8_t> fontBytes, std::string_view bytes) {
  const ReplayScript script = readReplayScript(bytes);
  if (!script.events) {
    page.refuseReplay(script.error);
    return kExitBadRecording;
  }
  Keyboard keyboard;
  NoPageKeys pageKeys;
  std::string error;
  const std::unique_ptr<WebPlatform> web =
      WebPlatform::open(page, fontBytes, pageKeys, error, {.keyTaken = {}, .keepFiles = false});
  if (!web) {
    page.reportError(error);
    return kExitNoFont;
  }
  if (!script.warning.empty()) page.reportError(script.warning);
  WebReplay replay(page, *web, keyboard, script);
  Console console{replay.platform(), keyboard};
  return runProgram(console);
}

}  // namespace
}  // namespace vorpax

// `recordingSize` is negative for a game to play, else the size of the
// recording to replay at `recording`.
extern "C" EMSCRIPTEN_KEEPALIVE int vorpaxWebRun(const std::uint8_t* font, int fontSize,
                                                 const char* recording, int recordingSize) {
  vorpax::JsPage page;
  const std::span<const std::uint8_t> fontBytes{font, static_cast<std::size_t>(fontSize)};
  if (recordingSize < 0) return vorpax::playOnPage(page, fontBytes);
  return vorpax::replayOnPage(page, fontBytes,
                              {recording, static_cast<std::size_t>(recordingSize)});
}
