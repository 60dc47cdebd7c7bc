#pragma once
// The display in a terminal. present() keeps a copy of the view; a frame is
// drawn at most 60 times a second, one write() a frame. A render thread of its
// own draws what cannot be drawn at once and keeps the blink going while the
// program waits for a key; a view presented while that thread rests and a
// frame may be drawn is drawn at once on the presenting thread instead, so
// that a frame of play wakes one thread, not two. At rest the render thread
// sleeps until something is left to it, or until the blink's next phase while
// a blinking character is shown. In a terminal of fewer than 25 rows it shows
// the rows that hold the content, and keeps them from frame to frame; in one
// too small it shows the notice and reports the program held until it grows.

#include <array>
#include <chrono>
#include <functional>
#include <mutex>
#include <string_view>
#include <thread>

#include "pc/frame_clock.h"
#include "pc/presented_screen.h"
#include "pc/screen_copy.h"
#include "platform/display.h"
#include "terminal/terminal_render.h"
#include "terminal/terminal_session.h"

namespace vorpax {

using DisplayTime = std::chrono::steady_clock::time_point;

// The world as the render thread sees it: its clock, its one way to wait, the
// terminal's writer and size. Tests give it a clock that never sleeps.
struct DisplayWorld {
  std::function<DisplayTime()> now;
  // Waits, `lock` (the display's) let go meanwhile, until `deadline` or until
  // `wake` is called; may return early: the thread looks again either way.
  std::function<void(std::unique_lock<std::mutex>& lock, DisplayTime deadline)> waitUntil;
  std::function<void()> wake;
  std::function<void(std::string_view)> write;
  std::function<TerminalSize()> size;
  // The terminal became too small for the screen (true; the notice shows) or
  // large enough again (false). Called on the render thread; may be empty.
  std::function<void(bool)> held;
};

// Whether a blinking character is among the screen rows shown from `firstRow`
// on in a terminal of `terminalRows`: only then does the blink change anything.
bool blinkShown(const ScreenView& view, int terminalRows, int firstRow);

// Real time, a condition variable, and the session's writer and size.
DisplayWorld terminalDisplayWorld(TerminalSession& session);

class TerminalDisplay final : public Display {
 public:
  // Starts the render thread, the outside signals blocked there; the blink's
  // first phase begins now.
  TerminalDisplay(DisplayWorld world, TerminalCaps caps);
  ~TerminalDisplay() override;  // stop()
  TerminalDisplay(const TerminalDisplay&) = delete;
  TerminalDisplay& operator=(const TerminalDisplay&) = delete;

  void present(const ScreenView& view) override;
  // The terminal's size or contents changed (resize, resume): draw everything again.
  void redrawAll();
  // Ends the render thread and waits for it; later calls do nothing.
  void stop();

 private:
  void run();
  // Waits until `ready` holds or the time comes, `lock` (presented_'s) held;
  // false when stopping.
  bool waitUntil(PresentedScreen::Lock& lock, DisplayTime deadline,
                 const std::function<bool()>& ready);
  // Draws a frame of what was presented, `lock` let go while it renders and
  // writes; on the render thread, or on the presenting one.
  void drawFrame(PresentedScreen::Lock& lock);

  DisplayWorld world_;
  const TerminalCaps caps_;

  PresentedScreen presented_;
  // Guarded by presented_'s mutex.
  bool stopping_ = false;
  bool resting_ = false;       // the render thread waits for something to draw
  bool drawingNow_ = false;    // a thread draws a frame (the drawer's own state below is its)
  bool renderWaits_ = false;   // the render thread waits for that frame's end
  DisplayTime earliestFrame_;  // the next frame, one a frame period at most
  DisplayTime nextBlink_;
  bool blinkVisible_ = true;
  bool blinking_ = false;  // the last frame showed a blinking character

  // The drawer's own: the thread that draws, one at a time.
  DisplayTime start_;
  ScreenCopy drawing_;
  RendererState renderer_;
  TerminalSize size_;
  int firstRow_ = 1;   // the first screen row shown in fewer than 25 rows
  bool held_ = false;  // the notice shows: the program is held
  std::thread thread_;
};

}  // namespace vorpax
