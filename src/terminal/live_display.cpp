/*
 * Draws the program's screen from a thread of its own. present() copies the view under the mutex
 * and wakes the thread; run() waits for a change, a redraw request or the blink's turn, takes a
 * second copy and renders it with the mutex released, so a slow terminal does not block present().
 * Clock, waiting, waking, writing and size come through DisplayWorld, which liveDisplayWorld()
 * ties to a real session.
 */
#include "terminal/live_display.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <string>

#include "terminal/terminal_restore.h"

namespace vorpax {

bool copyView(ViewCopy& copy, const ScreenView& view) {
  const std::size_t count = std::min(view.cells.size(), copy.cells.size());
  const bool same = copy.width == view.width && copy.cursorRow == view.cursorRow &&
                    copy.cursorColumn == view.cursorColumn &&
                    copy.cursorShown == view.cursorShown && copy.cursorShape == view.cursorShape &&
                    copy.border == view.border &&
                    std::equal(view.cells.begin(), view.cells.begin() + count, copy.cells.begin());
  if (same) return false;
  copy.width = view.width;
  std::copy_n(view.cells.begin(), count, copy.cells.begin());
  copy.cursorRow = view.cursorRow;
  copy.cursorColumn = view.cursorColumn;
  copy.cursorShown = view.cursorShown;
  copy.cursorShape = view.cursorShape;
  copy.border = view.border;
  return true;
}

// The span points into the copy, which must outlive the view and stay unchanged while the view is
// in use.
ScreenView viewOf(const ViewCopy& copy) {
  return ScreenView{
      copy.width,
      std::span<const Cell>(copy.cells.data(), static_cast<std::size_t>(kScreenRows * copy.width)),
      copy.cursorRow,
      copy.cursorColumn,
      copy.cursorShown,
      copy.cursorShape,
      copy.border};
}

DisplayWorld liveDisplayWorld(TerminalSession& session) {
  // Shared by the two closures, so it lives as long as either of them; the session is held by
  // reference and must outlive the world.
  auto wake = std::make_shared<std::condition_variable>();
  DisplayWorld world;
  world.now = [] { return std::chrono::steady_clock::now(); };
  world.waitUntil = [wake](std::unique_lock<std::mutex>& lock, DisplayTime deadline) {
    wake->wait_until(lock, deadline);
  };
  world.wake = [wake] { wake->notify_one(); };
  world.write = [&session](std::string_view bytes) { session.write(bytes); };
  world.size = [&session] { return session.size(); };
  return world;
}

LiveDisplay::LiveDisplay(DisplayWorld world, TerminalCaps caps)
    : world_(std::move(world)), caps_(caps) {
  // Set before the thread starts, since run() begins by reading it.
  start_ = world_.now();
  OutsideSignalsBlocked blocked;  // inherited by the thread
  thread_ = std::thread([this] { run(); });
}

LiveDisplay::~LiveDisplay() {
  stop();
}

void LiveDisplay::present(const ScreenView& view) {
  {
    std::lock_guard lock(mutex_);
    if (!copyView(presented_, view)) return;
    changed_ = true;
  }
  world_.wake();
}

void LiveDisplay::redrawAll() {
  {
    std::lock_guard lock(mutex_);
    redraw_ = true;
  }
  world_.wake();
}

void LiveDisplay::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  world_.wake();
  if (thread_.joinable()) thread_.join();
}

bool LiveDisplay::waitUntil(std::unique_lock<std::mutex>& lock, DisplayTime deadline,
                            const std::function<bool()>& ready) {
  // The conditions are tested again after each wake, which may be spurious or meant for something
  // else. Reaching the deadline returns true as well; false means stopping alone.
  while (!stopping_ && !ready() && world_.now() < deadline)
    world_.waitUntil(lock, deadline);
  return !stopping_;
}

void LiveDisplay::run() {
  DisplayTime nextBlink = start_ + kBlinkPhase;
  DisplayTime earliestFrame = start_;
  bool blinkVisible = true;
  std::unique_lock lock(mutex_);
  for (;;) {
    // A change, or the blink's next phase while the program waits.
    if (!waitUntil(lock, nextBlink, [this] { return changed_ || redraw_; })) return;
    // At most one frame in every frame period: later changes join this frame.
    if (!waitUntil(lock, earliestFrame, [] { return false; })) return;
    const DisplayTime now = world_.now();
    if (now >= nextBlink) {
      blinkVisible = !blinkVisible;
      nextBlink += kBlinkPhase;
      // With a phase of about 267 ms, a toggle due at 267 but reached at 1000 moves to 533, which
      // is past too, so the next comes at 1267.
      if (nextBlink <= now) nextBlink = now + kBlinkPhase;  // after a stall: no burst of toggles
    }
    if (redraw_) {
      // The size is read only here, so a resize goes unnoticed until redrawAll() is called.
      size_ = world_.size();
      forceFullRedraw(renderer_);
      redraw_ = false;
    }
    // Cleared before the mutex is released: a present() during the drawing sets it again and gets
    // the next frame.
    changed_ = false;
    drawing_ = presented_;
    lock.unlock();
    const std::string frame =
        renderFrame(renderer_, viewOf(drawing_), caps_, size_.rows, size_.columns, blinkVisible);
    if (!frame.empty()) world_.write(frame);
    earliestFrame = now + kFramePeriod;
    lock.lock();
  }
}

}  // namespace vorpax
