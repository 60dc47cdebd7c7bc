// The screen between the program's thread and a display's drawing thread: a
// take gives the presented screen only when it changed, says when everything
// is to be drawn again, and leaves nothing pending; a drawing thread waiting
// under the screen's lock sees the last screen presented.

#include "pc/presented_screen.h"

#include <gtest/gtest.h>

#include <array>
#include <condition_variable>
#include <string>
#include <string_view>
#include <thread>

namespace vorpax {
namespace {

// A screen of one character everywhere.
struct Screen {
  explicit Screen(char code) { cells.fill(Cell{static_cast<std::uint8_t>(code), 0x1e}); }
  ScreenView view() const {
    return ScreenView{kMaxColumns, cells, 1, 1, false, CursorShape::Normal, 0};
  }
  std::array<Cell, kScreenRows * kMaxColumns> cells;
};

ScreenCopy copyOf(char code) {
  ScreenCopy copy;
  copyScreen(copy, Screen(code).view());
  return copy;
}

// The one character of a copy, or '?' when its cells differ.
char shownIn(const ScreenCopy& copy) {
  const std::uint8_t first = copy.cells[0].code;
  for (const Cell& cell : copy.cells) {
    if (cell.code != first) return '?';
  }
  return static_cast<char>(first);
}

TEST(PresentedScreen, TheFirstTakeAsksForEverythingAndChangesNothing) {
  PresentedScreen screen;
  const PresentedScreen::Lock lock = screen.lock();
  EXPECT_TRUE(screen.pending(lock));
  ScreenCopy drawing = copyOf('S');
  const PresentedScreen::Taken taken = screen.take(lock, drawing);
  EXPECT_TRUE(taken.redrawAll);
  EXPECT_FALSE(taken.changed);
  EXPECT_EQ(shownIn(drawing), 'S');
  EXPECT_FALSE(screen.pending(lock));
}

// From a screen of 'A' presented and taken: the steps, then a take into a
// copy of 'S', which it leaves alone unless the screen changed.
TEST(PresentedScreen, ATakeGivesTheScreenOnlyWhenItChanged) {
  const struct {
    std::string_view steps;           // a letter presents a screen of it; '*' asks for everything
    std::string_view presentResults;  // present's answer to each letter
    bool changed;
    bool redrawAll;
    char drawn;
  } cases[] = {
      {"", "", false, false, 'S'},    {"A", "0", false, false, 'S'},
      {"B", "1", true, false, 'B'},   {"BB", "10", true, false, 'B'},
      {"BC", "11", true, false, 'C'}, {"BA", "11", true, false, 'A'},
      {"*", "", false, true, 'S'},    {"**", "", false, true, 'S'},
      {"B*", "1", true, true, 'B'},   {"*A", "0", false, true, 'S'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.steps));
    PresentedScreen screen;
    const PresentedScreen::Lock lock = screen.lock();
    ScreenCopy drawing;
    ASSERT_TRUE(screen.present(lock, Screen('A').view()));
    screen.take(lock, drawing);
    std::string results;
    for (const char step : c.steps) {
      if (step == '*') {
        screen.redrawAll(lock);
      } else {
        results += screen.present(lock, Screen(step).view()) ? '1' : '0';
      }
    }
    EXPECT_EQ(results, c.presentResults);
    EXPECT_EQ(screen.pending(lock), c.changed || c.redrawAll);
    drawing = copyOf('S');
    const PresentedScreen::Taken taken = screen.take(lock, drawing);
    EXPECT_EQ(taken.changed, c.changed);
    EXPECT_EQ(taken.redrawAll, c.redrawAll);
    EXPECT_EQ(shownIn(drawing), c.drawn);
    EXPECT_FALSE(screen.pending(lock)) << "left pending after a take";
    EXPECT_FALSE(screen.take(lock, drawing).changed);
  }
}

// The program's thread presents screen after screen and notifies once the lock
// is let go; the drawing thread waits under the screen's lock for something
// pending. Every screen it takes is whole, and it ends with the last one.
TEST(PresentedScreen, ADrawingThreadWaitingOnItsLockEndsWithTheLastScreen) {
  PresentedScreen screen;
  std::condition_variable wake;
  bool done = false;  // guarded by the screen's mutex
  constexpr std::string_view kLetters = "ABCDEFGH";
  constexpr int kPresents = 2000;
  char last = 0;
  int torn = 0;
  std::thread drawer([&] {
    ScreenCopy drawing;
    PresentedScreen::Lock lock = screen.lock();
    for (;;) {
      wake.wait(lock, [&] { return done || screen.pending(lock); });
      if (screen.take(lock, drawing).changed) {
        last = shownIn(drawing);
        if (last == '?') ++torn;
      }
      if (done && !screen.pending(lock)) return;
    }
  });
  for (int i = 0; i < kPresents; ++i) {
    const Screen next(kLetters[static_cast<std::size_t>(i) % kLetters.size()]);
    {
      const PresentedScreen::Lock lock = screen.lock();
      if (!screen.present(lock, next.view())) continue;
    }
    wake.notify_one();
  }
  {
    const PresentedScreen::Lock lock = screen.lock();
    done = true;
  }
  wake.notify_one();
  drawer.join();
  EXPECT_EQ(torn, 0);
  EXPECT_EQ(last, kLetters[(kPresents - 1) % kLetters.size()]);
}

}  // namespace
}  // namespace vorpax
