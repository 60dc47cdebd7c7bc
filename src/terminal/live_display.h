#pragma once
// The display in a terminal. present() only keeps a copy of the view; a render
// thread of its own draws the copy at most 60 times a second, one write() a
// frame, and keeps the blink going while the program waits for a key.

#include <array>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/display.h"
#include "terminal/terminal_render.h"
#include "terminal/terminal_session.h"

namespace vorpax {

inline constexpr std::chrono::nanoseconds kFramePeriod{1'000'000'000 / 60};
// The PC shows blinking characters for 16 frames and hides them for 16.
inline constexpr std::chrono::nanoseconds kBlinkPhase = 16 * kFramePeriod;

// The view as presented, owned: the console's cells may change right after.
struct ViewCopy {
  int width = 80;
  std::array<Cell, kScreenRows * kMaxColumns> cells{};
  int cursorRow = 1;
  int cursorColumn = 1;
  bool cursorShown = false;
  CursorShape cursorShape = CursorShape::Normal;
  int border = 0;
};

// Copies the view; returns false when the copy already held exactly it.
bool copyView(ViewCopy& copy, const ScreenView& view);
ScreenView viewOf(const ViewCopy& copy);

class LiveDisplay final : public Display {
 public:
  LiveDisplay(TerminalSession& session, TerminalCaps caps);  // starts the render thread
  ~LiveDisplay() override;                                   // stop()
  LiveDisplay(const LiveDisplay&) = delete;
  LiveDisplay& operator=(const LiveDisplay&) = delete;

  void present(const ScreenView& view) override;
  // The terminal's size or contents changed (resize, resume): draw everything again.
  void redrawAll();
  // Ends the render thread and waits for it; later calls do nothing.
  void stop();

 private:
  void run();

  TerminalSession& session_;
  const TerminalCaps caps_;

  std::mutex mutex_;
  std::condition_variable wake_;
  ViewCopy presented_;     // guarded by mutex_
  bool changed_ = false;   // guarded by mutex_
  bool redraw_ = true;     // guarded by mutex_
  bool stopping_ = false;  // guarded by mutex_

  // The render thread's own.
  ViewCopy drawing_;
  RendererState renderer_;
  TerminalSize size_;
  std::thread thread_;
};

}  // namespace vorpax
