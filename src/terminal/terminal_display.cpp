#include "terminal/terminal_display.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <string>

#include "pc/cp437.h"
#include "terminal/terminal_restore.h"

namespace vorpax {
namespace {

// The longest the render thread sleeps with nothing to do; a condition
// variable's timeout must stay far from overflow.
constexpr std::chrono::hours kRestWait{1};
// A view presented this little before the frame period is over is drawn at
// once all the same: a pacer that keeps the period itself reads its clock a
// moment before the frame before was drawn.
constexpr std::chrono::milliseconds kFrameSlack{1};

}  // namespace

bool blinkShown(const ScreenView& view, int terminalRows, int firstRow) {
  const int shown = std::min(terminalRows, kScreenRows);
  const auto width = static_cast<std::size_t>(view.width);
  const std::size_t begin = static_cast<std::size_t>(std::max(firstRow - 1, 0)) * width;
  const std::size_t end =
      std::min(view.cells.size(), begin + static_cast<std::size_t>(std::max(shown, 0)) * width);
  for (std::size_t i = begin; i < end; ++i) {
    const Cell cell = view.cells[i];
    // A blank, or a glyph in its own background colour, looks the same in both phases.
    if ((cell.attribute & 0x80) != 0 && !isBlankGlyph(cell.code) &&
        (cell.attribute & 0x0F) != ((cell.attribute >> 4) & 0x07)) {
      return true;
    }
  }
  return false;
}

DisplayWorld terminalDisplayWorld(TerminalSession& session) {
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

TerminalDisplay::TerminalDisplay(DisplayWorld world, TerminalCaps caps)
    : world_(std::move(world)), caps_(caps) {
  start_ = world_.now();
  earliestFrame_ = start_;
  nextBlink_ = start_ + kBlinkPhase;
  OutsideSignalsBlocked blocked;  // inherited by the thread
  thread_ = std::thread([this] { run(); });
}

TerminalDisplay::~TerminalDisplay() {
  stop();
}

void TerminalDisplay::present(const ScreenView& view) {
  {
    PresentedScreen::Lock lock = presented_.lock();
    if (!presented_.present(lock, view)) return;
    if (resting_ && !drawingNow_ && !stopping_ && world_.now() + kFrameSlack >= earliestFrame_) {
      const DisplayTime blinkBefore = nextBlink_;
      const bool blinkingBefore = blinking_;
      drawFrame(lock);
      // The render thread sleeps on: only a blink it must now keep, or stop
      // keeping, or the frame's end it waits for, is news to it.
      if (blinking_ == blinkingBefore && nextBlink_ == blinkBefore && !renderWaits_) return;
    }
  }
  world_.wake();
}

void TerminalDisplay::redrawAll() {
  {
    const PresentedScreen::Lock lock = presented_.lock();
    presented_.redrawAll(lock);
  }
  world_.wake();
}

void TerminalDisplay::stop() {
  {
    const PresentedScreen::Lock lock = presented_.lock();
    stopping_ = true;
  }
  world_.wake();
  if (thread_.joinable()) thread_.join();
}

bool TerminalDisplay::waitUntil(PresentedScreen::Lock& lock, DisplayTime deadline,
                                const std::function<bool()>& ready) {
  while (!stopping_ && !ready() && world_.now() < deadline)
    world_.waitUntil(lock, deadline);
  return !stopping_;
}

void TerminalDisplay::drawFrame(PresentedScreen::Lock& lock) {
  drawingNow_ = true;
  const DisplayTime now = world_.now();
  if (now >= nextBlink_) {
    blinkVisible_ = !blinkVisible_;
    nextBlink_ += kBlinkPhase;
    if (nextBlink_ <= now) nextBlink_ = now + kBlinkPhase;  // after a stall: no burst of toggles
  }
  const bool blinkVisible = blinkVisible_;
  if (presented_.take(lock, drawing_).redrawAll) {
    size_ = world_.size();
    forceFullRedraw(renderer_);
  }
  lock.unlock();
  const ScreenView view = viewOf(drawing_);
  const bool tooSmall = terminalTooSmall(view.width, size_.rows, size_.columns);
  if (!tooSmall) firstRow_ = firstShownRow(view, size_.rows, firstRow_);
  const bool blinking = !tooSmall && blinkShown(view, size_.rows, firstRow_);
  const std::string frame =
      renderFrame(renderer_, view, caps_, size_.rows, size_.columns, blinkVisible, firstRow_);
  if (!frame.empty()) world_.write(frame);
  // Told after the notice is drawn, so that the program stops with it showing.
  if (tooSmall != held_) {
    held_ = tooSmall;
    if (world_.held) world_.held(tooSmall);
  }
  lock.lock();
  blinking_ = blinking;
  earliestFrame_ = now + kFramePeriod;
  drawingNow_ = false;
}

void TerminalDisplay::run() {
  PresentedScreen::Lock lock = presented_.lock();
  for (;;) {
    // A change left to this thread, or the blink's next phase while a blinking
    // character shows; with none, nothing but a change (or the far deadline)
    // wakes the thread. The deadline is looked at again after every wake-up:
    // a frame drawn by the presenting thread may have changed it.
    resting_ = true;
    while (!stopping_ && !(presented_.pending(lock) && !drawingNow_)) {
      if (blinking_ && world_.now() >= nextBlink_) break;
      world_.waitUntil(lock, blinking_ ? nextBlink_ : world_.now() + kRestWait);
    }
    resting_ = false;
    // A frame the presenting thread draws meanwhile is waited for.
    while (drawingNow_ && !stopping_) {
      renderWaits_ = true;
      world_.waitUntil(lock, world_.now() + kRestWait);
    }
    renderWaits_ = false;
    // At most one frame in every frame period: later changes join this frame.
    if (!waitUntil(lock, earliestFrame_, [] { return false; })) return;
    drawFrame(lock);
  }
}

}  // namespace vorpax
