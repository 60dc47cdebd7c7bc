#pragma once
// The page, as the program's thread in the Web Worker sees it: it shares the
// keys the player types and the size of the picture to draw, and takes the
// frames, the sounds and the score file. The worker's bridge implements it
// over JavaScript; tests implement it in memory.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "picture/picture.h"
#include "platform/program_clock.h"
#include "web/web_keys.h"

namespace vorpax {

using WebTime = std::chrono::steady_clock::time_point;

// What the page hands over: a key event, the news that it lost the focus, or
// a control of the replay being watched.
struct PageEvent {
  enum class Kind : std::uint8_t { Key, FocusLost, ReplayPause, ReplaySpeed };
  Kind kind = Kind::Key;
  WebKey key;
  // ReplayPause: whether to pause (else go on); ReplaySpeed: the times the
  // recording's pace to play it at.
  int value = 0;
};

// Where a replay stands, for the page to show: the program time it has come
// to and the last key's, whether it is paused and how fast it plays.
struct ReplayProgress {
  ProgramTicks ticks = 0;
  ProgramTicks endTicks = 0;
  bool paused = false;
  int speed = 1;
  friend bool operator==(const ReplayProgress&, const ReplayProgress&) = default;
};

// The changed parts of a picture: each rectangle's pixels follow one another
// in `rgba`, row by row, four bytes a pixel (red, green, blue, 255), as a
// canvas takes them.
struct WebFrame {
  int width = 0;  // the whole picture
  int height = 0;
  PictureLayout layout;  // where the text area lies in it
  std::vector<PixelRect> rects;
  std::vector<std::uint8_t> rgba;
};

struct PictureSize {
  int width = 640;
  int height = 480;
  friend bool operator==(const PictureSize&, const PictureSize&) = default;
};

// A tone event for the page's speaker, already a beep where the console rang
// its bell.
struct PageSound {
  enum class Kind : std::uint8_t { Tone, Off };
  Kind kind = Kind::Tone;
  std::uint64_t step = 0;     // the engine step it happens at
  std::uint16_t divisor = 0;  // Tone only
  // A tone after half a second or more of silence: the page's audio, which
  // suspends itself after a second of silence, is woken for it.
  bool afterSilence = false;
  friend bool operator==(const PageSound&, const PageSound&) = default;
};

// What the program waits for, told to the page for its touch controls and
// gamepads: nothing (it plays), any key, a line, or the answer to a yes/no
// question.
enum class PageInput : std::uint8_t { Play, AnyKey, Line, YesNo };

class WebPage {
 public:
  virtual ~WebPage() = default;
  // The page's clock (performance.now() in a browser).
  virtual WebTime now() = 0;
  // Blocks until the page signals (a key, a new picture size, the focus lost)
  // or until the time; true when it signalled.
  virtual bool waitForSignal(WebTime until) = 0;
  // Blocks until the time, whatever the page does.
  virtual void sleepUntil(WebTime until) = 0;
  // The events handed over since the last call, oldest first.
  virtual std::vector<PageEvent> takeEvents() = 0;
  // The size of the canvas, in its own pixels.
  virtual PictureSize pictureSize() = 0;
  virtual void showFrame(const WebFrame& frame) = 0;
  virtual void playSound(const PageSound& event) = 0;
  // The whole file, to keep in the browser's storage.
  virtual void storeFile(const std::string& name, const std::string& bytes) = 0;
  virtual void reportError(std::string_view text) = 0;
  // One line of the recording of the game played: its heading, then one for
  // each key the program takes, as a key script has it (no newline).
  virtual void recordLine(std::string_view line) = 0;
  // Where the replay being watched stands: now and then while it plays, and
  // at each pause and change of speed.
  virtual void showReplay(const ReplayProgress& progress) = 0;
  // The recording given to replay cannot be replayed: why, in one line.
  virtual void refuseReplay(std::string_view why) = 0;
  // Whether the player holds the program (the page hidden or unfocused, or
  // paused): a page that says nothing never holds it.
  virtual bool held() { return false; }
  // What the program waits for now, told when it changes.
  virtual void showInput(PageInput) {}
};

}  // namespace vorpax
