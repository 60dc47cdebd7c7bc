// The render thread's timing, on a clock the test moves: one frame a frame
// period at most, the blink's phases while the program waits, and everything
// drawn again after a resize. Each frame written is compared with what a
// renderer of the test's own draws for the view expected at that moment.

#include "terminal/terminal_display.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "pc/frame_clock.h"

namespace vorpax {
namespace {

using namespace std::chrono_literals;

struct Written {
  DisplayTime at;
  std::string bytes;
  std::thread::id by;  // the thread that wrote it
};

// The render thread's world. Its wait returns only when the test moves the
// clock past the deadline or the display wakes it, so the thread does nothing
// the test has not let it do; settle() waits until it has done all it can.
class FakeDisplayWorld {
 public:
  DisplayWorld world() {
    DisplayWorld w;
    w.now = [this] {
      std::lock_guard lock(mutex_);
      return now_;
    };
    w.waitUntil = [this](std::unique_lock<std::mutex>& displayLock, DisplayTime deadline) {
      displayLock.unlock();
      {
        std::unique_lock lock(mutex_);
        parked_ = true;
        deadline_ = deadline;
        changed_.notify_all();
        changed_.wait(lock, [&] { return woken_ || now_ >= deadline; });
        woken_ = false;
        parked_ = false;
      }
      displayLock.lock();
    };
    w.wake = [this] {
      {
        std::lock_guard lock(mutex_);
        woken_ = true;
        ++wakes_;
      }
      changed_.notify_all();
    };
    w.write = [this](std::string_view bytes) {
      std::lock_guard lock(mutex_);
      writes_.push_back(Written{now_, std::string(bytes), std::this_thread::get_id()});
    };
    w.size = [this] {
      std::lock_guard lock(mutex_);
      return size_;
    };
    w.held = [this](bool held) {
      std::lock_guard lock(mutex_);
      held_.push_back(held);
    };
    return w;
  }

  // Waits until the thread waits for a time still to come, nothing else to do.
  void settle() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return parked_ && !woken_ && now_ < deadline_; });
  }
  void advanceTo(DisplayTime t) {
    {
      std::lock_guard lock(mutex_);
      now_ = t;
    }
    changed_.notify_all();
    settle();
  }
  DisplayTime deadline() {
    std::lock_guard lock(mutex_);
    return deadline_;
  }
  std::vector<Written> writes() {
    std::lock_guard lock(mutex_);
    return writes_;
  }
  int wakes() {
    std::lock_guard lock(mutex_);
    return wakes_;
  }
  std::vector<bool> heldReports() {
    std::lock_guard lock(mutex_);
    return held_;
  }
  void resize(TerminalSize size) {
    std::lock_guard lock(mutex_);
    size_ = size;
  }

  const DisplayTime start = DisplayTime{} + 1h;

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  DisplayTime now_ = start;
  bool parked_ = false;
  bool woken_ = false;
  int wakes_ = 0;
  DisplayTime deadline_{};
  std::vector<Written> writes_;
  std::vector<bool> held_;
  TerminalSize size_{};
};

constexpr TerminalCaps kCaps{};

// A screen of one character in one colour.
struct Screen {
  explicit Screen(char code, std::uint8_t attribute = 0x1e) {
    cells.fill(Cell{static_cast<std::uint8_t>(code), attribute});
  }
  ScreenView view() const {
    return ScreenView{kMaxColumns, cells, cursorRow, 1, false, CursorShape::Normal, 0};
  }
  std::array<Cell, kScreenRows * kMaxColumns> cells;
  int cursorRow = 1;
};

// What the display should write, drawn by the test's own renderer, the rows
// shown chosen from frame to frame.
struct Mirror {
  std::string frame(const Screen& screen, bool blinkVisible = true, TerminalSize size = {}) {
    if (!terminalTooSmall(kMaxColumns, size.rows, size.columns))
      firstRow = firstShownRow(screen.view(), size.rows, firstRow);
    return renderFrame(state, screen.view(), kCaps, size.rows, size.columns, blinkVisible,
                       firstRow);
  }
  RendererState state;
  int firstRow = 1;
};

// What the display holds before anything is presented.
const Screen kBlank(' ', 0x07);

class LiveDisplayTiming : public ::testing::Test {
 protected:
  void SetUp() override { fake.settle(); }  // the first frame, drawn at once
  FakeDisplayWorld fake;
  TerminalDisplay display{fake.world(), kCaps};
  Mirror mirror;
};

TEST_F(LiveDisplayTiming, DrawsAtMostOneFrameAFramePeriodWithTheLatestView) {
  const DisplayTime t0 = fake.start;
  ASSERT_EQ(fake.writes().size(), 1u);
  EXPECT_EQ(fake.writes()[0].at, t0);
  EXPECT_EQ(fake.writes()[0].bytes, mirror.frame(kBlank));

  // Two views within the period after a frame: neither is drawn before the
  // period ends, and then only the later one.
  fake.advanceTo(t0 + 1ms);
  const Screen a('A'), b('B'), c('C');
  display.present(a.view());
  fake.settle();
  EXPECT_EQ(fake.writes().size(), 1u) << "a second frame within the period";
  EXPECT_EQ(fake.deadline(), t0 + kFramePeriod);
  display.present(b.view());
  fake.settle();
  EXPECT_EQ(fake.writes().size(), 1u);
  fake.advanceTo(t0 + kFramePeriod);
  ASSERT_EQ(fake.writes().size(), 2u);
  EXPECT_EQ(fake.writes()[1].at, t0 + kFramePeriod);
  EXPECT_EQ(fake.writes()[1].bytes, mirror.frame(b));

  // Presenting the same view again draws nothing; a view presented long after
  // the last frame is drawn at once.
  display.present(b.view());
  fake.advanceTo(t0 + 3 * kFramePeriod);
  EXPECT_EQ(fake.writes().size(), 2u);
  display.present(c.view());
  fake.settle();
  ASSERT_EQ(fake.writes().size(), 3u);
  EXPECT_EQ(fake.writes()[2].at, t0 + 3 * kFramePeriod);
  EXPECT_EQ(fake.writes()[2].bytes, mirror.frame(c));
}

// Shown for 16 frames, hidden for 16, counted from the display's start, while
// nothing is presented at all; after a stall the phase turns once, and the
// next phase is counted from then.
TEST_F(LiveDisplayTiming, BlinksEverySixteenFramesWhileTheProgramWaits) {
  const DisplayTime t0 = fake.start;
  Screen blinking('X');
  blinking.cells[0].attribute = 0x9e;  // the top-left cell blinks
  mirror.frame(kBlank);
  fake.advanceTo(t0 + kFramePeriod);
  display.present(blinking.view());
  fake.settle();
  ASSERT_EQ(fake.writes().size(), 2u);
  EXPECT_EQ(fake.writes()[1].bytes, mirror.frame(blinking, true));

  for (int phase = 1; phase <= 4; ++phase) {
    SCOPED_TRACE("phase " + std::to_string(phase));
    EXPECT_EQ(fake.deadline(), t0 + phase * kBlinkPhase);
    fake.advanceTo(t0 + phase * kBlinkPhase);
    const std::vector<Written> writes = fake.writes();
    ASSERT_EQ(writes.size(), 2u + static_cast<std::size_t>(phase));
    EXPECT_EQ(writes.back().at, t0 + phase * kBlinkPhase);
    EXPECT_EQ(writes.back().bytes, mirror.frame(blinking, phase % 2 == 0));
  }

  const DisplayTime late = t0 + 7 * kBlinkPhase + 3 * kFramePeriod;
  fake.advanceTo(late);
  ASSERT_EQ(fake.writes().size(), 7u) << "one frame for the stall, not one a phase missed";
  EXPECT_EQ(fake.writes().back().bytes, mirror.frame(blinking, false));
  EXPECT_EQ(fake.deadline(), late + kBlinkPhase);
}

// After a resize the display asks the size again and draws everything, for
// the new size, even though the view has not changed.
TEST_F(LiveDisplayTiming, DrawsEverythingAgainForTheNewSizeAfterAResize) {
  const DisplayTime t0 = fake.start;
  const Screen a('A');
  Screen oneCellChanged('A');
  oneCellChanged.cells[100].code = 'Z';
  mirror.frame(kBlank);
  fake.advanceTo(t0 + kFramePeriod);
  display.present(a.view());
  fake.settle();
  fake.advanceTo(t0 + 2 * kFramePeriod);
  display.present(oneCellChanged.view());
  fake.settle();
  mirror.frame(a);
  const std::string small = mirror.frame(oneCellChanged);
  ASSERT_EQ(fake.writes().size(), 3u);
  EXPECT_EQ(fake.writes()[2].bytes, small) << "only the cell that changed";

  const TerminalSize resized{30, 100};
  fake.resize(resized);
  fake.advanceTo(t0 + 3 * kFramePeriod);
  display.redrawAll();
  fake.settle();
  ASSERT_EQ(fake.writes().size(), 4u);
  forceFullRedraw(mirror.state);
  const std::string full = mirror.frame(oneCellChanged, true, resized);
  EXPECT_EQ(fake.writes()[3].bytes, full);
  EXPECT_NE(full.find("\x1b[2J"), std::string::npos) << "the terminal is cleared first";
  EXPECT_GT(full.size(), small.size());
}

// With nothing blinking the thread sleeps until something is presented; a
// blinking character keeps it to the blink's phases, but only where it is
// among the rows shown.
TEST_F(LiveDisplayTiming, RestsUntilPresentedUnlessABlinkingCharacterShows) {
  const DisplayTime t0 = fake.start;
  EXPECT_GE(fake.deadline(), t0 + 10min) << "woken for a blink nothing shows";
  fake.advanceTo(t0 + 10s);
  EXPECT_EQ(fake.writes().size(), 1u);

  Screen blinking('X');
  blinking.cells[0].attribute = 0x9e;
  display.present(blinking.view());
  fake.settle();
  ASSERT_EQ(fake.writes().size(), 2u);
  EXPECT_EQ(fake.deadline(), t0 + 10s + kBlinkPhase);

  // Blinking blanks, and a blinking glyph in its background colour, change nothing.
  Screen invisible('X');
  invisible.cells[0] = Cell{' ', 0x9e};
  invisible.cells[1] = Cell{0, 0x8f};
  invisible.cells[2] = Cell{'Y', 0x91};
  fake.advanceTo(t0 + 10s + kBlinkPhase);
  ASSERT_EQ(fake.writes().size(), 3u) << "the blink's phase";
  display.present(invisible.view());
  fake.advanceTo(t0 + 10s + kBlinkPhase + kFramePeriod);
  EXPECT_EQ(fake.writes().size(), 4u);
  EXPECT_GE(fake.deadline(), t0 + 10min);

  // 23 rows, every row full, the cursor in row 1: rows 1 to 23 show, and a
  // blinking character in row 25 is not among them.
  Screen belowTheRows('X');
  belowTheRows.cells[24 * kMaxColumns] = Cell{'B', 0x9e};
  EXPECT_FALSE(blinkShown(belowTheRows.view(), 23, 1));
  EXPECT_TRUE(blinkShown(belowTheRows.view(), 23, 3));
  EXPECT_TRUE(blinkShown(belowTheRows.view(), 25, 1));
  fake.resize({23, 80});
  fake.advanceTo(t0 + 12s);
  display.redrawAll();
  fake.settle();
  fake.advanceTo(t0 + 13s);
  display.present(belowTheRows.view());
  fake.settle();
  EXPECT_EQ(fake.writes().size(), 6u);
  EXPECT_GE(fake.deadline(), t0 + 10min);
}

// Too small: the notice, and the program reported held once; grown to 23
// rows: the rows that hold the content, and the hold over.
TEST_F(LiveDisplayTiming, ReportsTheProgramHeldWhileTheNoticeShows) {
  const DisplayTime t0 = fake.start;
  Screen play(' ', 0x07);
  play.cursorRow = 12;
  for (int column = 0; column < kMaxColumns; ++column) {
    play.cells[2 * kMaxColumns + column] = Cell{'=', 0x0e};   // row 3
    play.cells[24 * kMaxColumns + column] = Cell{'-', 0x0e};  // row 25
  }
  mirror.frame(kBlank);
  fake.advanceTo(t0 + kFramePeriod);
  display.present(play.view());
  fake.settle();
  mirror.frame(play);
  EXPECT_TRUE(fake.heldReports().empty());

  for (const TerminalSize small : {TerminalSize{20, 60}, TerminalSize{22, 100}}) {
    fake.resize(small);
    fake.advanceTo(fake.writes().back().at + kFramePeriod);
    display.redrawAll();
    fake.settle();
    forceFullRedraw(mirror.state);
    EXPECT_EQ(fake.writes().back().bytes, mirror.frame(play, true, small));
  }
  EXPECT_EQ(fake.heldReports(), std::vector<bool>{true}) << "held once, for both sizes";

  const TerminalSize rows23{23, 80};
  fake.resize(rows23);
  fake.advanceTo(fake.writes().back().at + kFramePeriod);
  display.redrawAll();
  fake.settle();
  forceFullRedraw(mirror.state);
  EXPECT_EQ(fake.writes().back().bytes, mirror.frame(play, true, rows23));
  EXPECT_EQ(mirror.firstRow, 3);
  EXPECT_EQ(fake.heldReports(), (std::vector<bool>{true, false}));

  // Content in row 2 and none in row 25: the rows move up by one, and stay
  // there while they hold the content.
  Screen higher = play;
  higher.cells[kMaxColumns] = Cell{'^', 0x0e};
  for (int column = 0; column < kMaxColumns; ++column)
    higher.cells[24 * kMaxColumns + column] = Cell{' ', 0x07};
  fake.advanceTo(fake.writes().back().at + kFramePeriod);
  display.present(higher.view());
  fake.settle();
  EXPECT_EQ(fake.writes().back().bytes, mirror.frame(higher, true, rows23));
  EXPECT_EQ(mirror.firstRow, 2);
  fake.advanceTo(fake.writes().back().at + kFramePeriod);
  Screen lower = higher;
  lower.cells[kMaxColumns] = Cell{' ', 0x07};
  lower.cells[23 * kMaxColumns] = Cell{'v', 0x0e};  // rows 3 to 24
  display.present(lower.view());
  fake.settle();
  EXPECT_EQ(fake.writes().back().bytes, mirror.frame(lower, true, rows23));
  EXPECT_EQ(mirror.firstRow, 2) << "the rows stay while they hold the content";
  EXPECT_EQ(fake.writes().back().bytes.find("\x1b[2J"), std::string::npos);
}

// A view presented while the render thread rests, a frame period after the
// last frame, is drawn at once on the presenting thread and the render thread
// sleeps on; one presented within the period is left to the render thread,
// and so is one that starts a blink, whose phases the render thread keeps.
TEST_F(LiveDisplayTiming, DrawsAFrameDueOnThePresentingThreadWhileTheRenderThreadRests) {
  const DisplayTime t0 = fake.start;
  const std::thread::id presenter = std::this_thread::get_id();
  const Screen a('A'), b('B'), c('C');
  mirror.frame(kBlank);
  fake.advanceTo(t0 + kFramePeriod);
  const int wakesBefore = fake.wakes();
  display.present(a.view());
  ASSERT_EQ(fake.writes().size(), 2u) << "not drawn before present returned";
  EXPECT_EQ(fake.writes()[1].by, presenter);
  EXPECT_EQ(fake.writes()[1].bytes, mirror.frame(a));
  EXPECT_EQ(fake.wakes(), wakesBefore) << "the render thread woken for a frame drawn already";
  fake.settle();
  EXPECT_GE(fake.deadline(), t0 + 10min);

  fake.advanceTo(t0 + kFramePeriod + 2ms);
  display.present(b.view());
  fake.settle();
  EXPECT_EQ(fake.writes().size(), 2u) << "a second frame within the period";
  fake.advanceTo(t0 + 2 * kFramePeriod);
  ASSERT_EQ(fake.writes().size(), 3u);
  EXPECT_NE(fake.writes()[2].by, presenter);
  EXPECT_EQ(fake.writes()[2].bytes, mirror.frame(b));

  Screen blinking('X');
  blinking.cells[0].attribute = 0x9e;
  fake.advanceTo(t0 + 3 * kFramePeriod);
  display.present(blinking.view());
  ASSERT_EQ(fake.writes().size(), 4u);
  EXPECT_EQ(fake.writes()[3].by, presenter);
  EXPECT_EQ(fake.writes()[3].bytes, mirror.frame(blinking));
  fake.settle();
  EXPECT_EQ(fake.deadline(), t0 + kBlinkPhase) << "the render thread keeps the blink";
  fake.advanceTo(t0 + 4 * kFramePeriod);
  display.present(c.view());
  ASSERT_EQ(fake.writes().size(), 5u);
  EXPECT_EQ(fake.writes()[4].by, presenter);
  EXPECT_EQ(fake.writes()[4].bytes, mirror.frame(c));
  fake.settle();
  EXPECT_GE(fake.deadline(), t0 + 10min) << "nothing blinks any more";
}

}  // namespace
}  // namespace vorpax
