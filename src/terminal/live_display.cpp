#include "terminal/live_display.h"

#include <algorithm>
#include <string>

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

LiveDisplay::LiveDisplay(TerminalSession& session, TerminalCaps caps)
    : session_(session), caps_(caps) {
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
  wake_.notify_one();
}

void LiveDisplay::redrawAll() {
  {
    std::lock_guard lock(mutex_);
    redraw_ = true;
  }
  wake_.notify_one();
}

void LiveDisplay::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
}

void LiveDisplay::run() {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  Clock::time_point nextBlink = start + kBlinkPhase;
  Clock::time_point earliestFrame = start;
  bool blinkVisible = true;
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait_until(lock, nextBlink, [&] { return stopping_ || changed_ || redraw_; });
    if (stopping_) return;
    // At most one frame in every frame period: later changes join this frame.
    if (Clock::now() < earliestFrame) {
      wake_.wait_until(lock, earliestFrame, [&] { return stopping_; });
      if (stopping_) return;
    }
    const Clock::time_point now = Clock::now();
    if (now >= nextBlink) {
      blinkVisible = !blinkVisible;
      nextBlink += kBlinkPhase;
      if (nextBlink <= now) nextBlink = now + kBlinkPhase;  // after a stall: no burst of toggles
    }
    if (redraw_) {
      size_ = session_.size();
      forceFullRedraw(renderer_);
      redraw_ = false;
    }
    changed_ = false;
    drawing_ = presented_;
    lock.unlock();
    const std::string frame =
        renderFrame(renderer_, viewOf(drawing_), caps_, size_.rows, size_.columns, blinkVisible);
    if (!frame.empty()) session_.write(frame);
    earliestFrame = now + kFramePeriod;
    lock.lock();
  }
}

}  // namespace vorpax
