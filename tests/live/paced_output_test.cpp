#include "live/paced_output.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorpax {
namespace {

// What reaches the pace and the world, in order.
struct Log final : OutputPace, Display, Speaker {
  void awaitShow() override { events.push_back("await show"); }
  void awaitSound(ProgramTicks at) override { events.push_back("await " + std::to_string(at)); }
  void awaitSoundStart(ProgramTicks at) override {
    events.push_back("start at " + std::to_string(at));
  }
  void present(const ScreenView& view) override {
    events.push_back("show " + std::string(1, static_cast<char>(view.cells[0].code)));
  }
  void toneStarted(std::uint64_t step, std::uint16_t, std::uint16_t) override {
    events.push_back("tone " + std::to_string(step));
  }
  void speakerOff(std::uint64_t step) override { events.push_back("off " + std::to_string(step)); }
  void soundStopped(std::uint64_t step) override {
    events.push_back("stop " + std::to_string(step));
  }
  void bell(std::uint64_t step) override { events.push_back("bell " + std::to_string(step)); }
  std::vector<std::string> events;
};

struct Screen {
  explicit Screen(char code) { cells.fill(Cell{static_cast<std::uint8_t>(code), 0x07}); }
  ScreenView view() const { return ScreenView{kMaxColumns, cells}; }
  std::array<Cell, kScreenRows * kMaxColumns> cells;
};

// Only a change is waited for and shown; the first view is shown whatever it
// holds, and a view like the last one shown is not, whatever came between.
TEST(PacedDisplay, ShowsEachChangeOnceThePaceHasWaitedForIt) {
  Log log;
  PacedDisplay display(log, log);
  const Screen blank(' '), a('A'), b('B');
  Screen cursorMoved('A');
  display.present(blank.view());
  display.present(blank.view());
  display.present(a.view());
  display.present(a.view());
  ScreenView moved = cursorMoved.view();
  moved.cursorRow = 9;
  display.present(moved);
  display.present(b.view());
  display.present(b.view());
  EXPECT_EQ(log.events, (std::vector<std::string>{"await show", "show  ", "await show", "show A",
                                                  "await show", "show A", "await show", "show B"}));
}

// Each sound event waits for its program time (the step's), then reaches the
// speaker, the first tone after silence for its very time (it starts a run);
// without a device only the bell, which rings all the same, waits.
TEST(PacedSpeaker, EventsWaitForTheirProgramTimeWhereTheyAreHeard) {
  struct Case {
    bool audible;
    std::vector<std::string> events;
  };
  const auto t = [](std::uint64_t step) { return std::to_string(timeOfEngineStep(step)); };
  const Case cases[] = {
      {true,
       {"start at " + t(10), "tone 10", "await " + t(11), "tone 11", "await " + t(12), "off 12",
        "start at " + t(13), "tone 13", "await " + t(15), "stop 15", "await " + t(20), "bell 20",
        "start at " + t(25), "tone 25"}},
      {false,
       {"tone 10", "tone 11", "off 12", "tone 13", "stop 15", "await " + t(20), "bell 20",
        "tone 25"}},
  };
  for (const Case& c : cases) {
    Log log;
    PacedSpeaker speaker(log, log, c.audible);
    speaker.toneStarted(10, 1193, 1);
    speaker.toneStarted(11, 1500, 1);
    speaker.speakerOff(12);
    speaker.toneStarted(13, 1193, 2);
    speaker.soundStopped(15);
    speaker.bell(20);
    speaker.toneStarted(25, 1193, 4);
    EXPECT_EQ(log.events, c.events) << "audible " << c.audible;
  }
}

}  // namespace
}  // namespace vorpax
