#include "play/ship_movement.h"

#include <gtest/gtest.h>

#include "pc/key_codes.h"
#include "play/game_cycle.h"
#include "play_fixture.h"

namespace vorpax::testing {
namespace {

constexpr std::uint8_t kFighterCode = 27;

// Presses `key` once, as soon as every trap is armed (the start of a pass).
class ShipMovementTest : public PlayTest {
 protected:
  bool allArmed() const {
    return armed(TrapKey::F1) && armed(TrapKey::CursorUp) && armed(TrapKey::CursorDown);
  }
};

TEST_F(ShipMovementTest, FirstCursorDownBlanksRowTenAndTheResumedPassDrawsRowEleven) {
  bool pressed = false;
  atEveryCheck([&] {
    if (!pressed && allArmed()) {
      press(kDownKey);
      pressed = true;
    } else if (pressed && cell(11, 2).code == kFighterCode) {
      throw StopPlay{};
    }
  });
  play();
  EXPECT_EQ(state.shipRow, 11);
  EXPECT_EQ(cell(10, 2).code, ' ');
}

struct WrapCase {
  const char* name;
  Single startRow;
  KeyEvent key;
  int shownRow;  // where the resumed pass draws the fighter first
  Single wrappedRow;
  int blankedRow;  // the cycle's wrap blanks columns 2 to 4 here
};

class CycleWrapTest : public ShipMovementTest, public ::testing::WithParamInterface<WrapCase> {};

TEST_P(CycleWrapTest, FighterIsShownBeyondTheRangeThenWrapsWithinThePass) {
  const WrapCase& c = GetParam();
  bool pressed = false;
  bool shown = false;
  Single fuelAtPress = 0;
  atEveryCheck([&] {
    if (!pressed && allArmed() && state.fuel == 150) {
      state.shipRow = c.startRow;  // as if the fighter had been moved there
      press(c.key);
      pressed = true;
      fuelAtPress = state.fuel;
      return;
    }
    if (pressed && cell(c.shownRow, 2).code == kFighterCode) shown = true;
    if (pressed && state.fuel < fuelAtPress &&
        cell(static_cast<int>(c.wrappedRow), 2).code == kFighterCode) {
      throw StopPlay{};  // D15 has drawn it on the wrapped row
    }
  });
  EXPECT_FALSE(play());
  EXPECT_TRUE(shown);
  EXPECT_EQ(state.shipRow, c.wrappedRow);
  EXPECT_EQ(text(c.blankedRow, 2, 3), "   ");
}

INSTANTIATE_TEST_SUITE_P(Wraps, CycleWrapTest,
                         ::testing::Values(WrapCase{"UpFromSix", 6, kUpKey, 5, 21, 5},
                                           WrapCase{"DownFromTwentyOne", 21, kDownKey, 22, 6, 22}),
                         [](const auto& info) { return std::string(info.param.name); });

// After a missed shot re-arms the keys, each further press before the cycle's
// wrap moves the fighter on, onto the frame.
struct FrameCase {
  const char* name;
  Single startRow;
  KeyEvent key;
  int rounds;       // missed shots, each followed by one more press
  int frameRow;     // the fighter is last drawn here, over the frame line
  Single finalRow;  // after the cycle's wrap
};

class FrameRowTest : public ShipMovementTest, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(FrameRowTest, PressesAfterMissedShotsDrawTheFighterOnTheFrame) {
  const FrameCase& c = GetParam();
  const Single step = c.key.scanCode == makeCode::kDown ? 1 : -1;
  enum class Stage { FirstPress, AwaitDraw, AwaitRearm, Done } stage = Stage::FirstPress;
  int moves = 0;
  atEveryCheck([&] {
    switch (stage) {
      case Stage::FirstPress:
        if (allArmed()) {
          state.shipRow = c.startRow;
          press(c.key);
          stage = Stage::AwaitDraw;
        }
        break;
      case Stage::AwaitDraw: {  // the resumed pass draws the fighter on its new row
        const Single row = c.startRow + step * static_cast<Single>(moves + 1);
        if (state.shipRow == row && cell(static_cast<int>(row), 2).code == kFighterCode) {
          ++moves;
          if (moves == c.rounds + 1) {
            stage = Stage::Done;
          } else {
            press(kF1Key);  // no drone on this row: a miss, which re-arms every key
            stage = Stage::AwaitRearm;
          }
        }
        break;
      }
      case Stage::AwaitRearm:
        if (allArmed()) {
          press(c.key);
          stage = Stage::AwaitDraw;
        }
        break;
      case Stage::Done:
        if (cell(2, 3).code == 'F') throw StopPlay{};
        break;
    }
  });
  EXPECT_FALSE(play());
  EXPECT_EQ(moves, c.rounds + 1);
  EXPECT_EQ(cell(c.frameRow, 2).code, kFighterCode) << "the glyph stays on the frame line";
  EXPECT_EQ(state.shipRow, c.finalRow);
}

INSTANTIATE_TEST_SUITE_P(Frame, FrameRowTest,
                         ::testing::Values(FrameCase{"BottomLine", 21, kDownKey, 1, 23, 6},
                                           FrameCase{"Separator", 6, kUpKey, 1, 4, 21},
                                           FrameCase{"TopLine", 6, kUpKey, 4, 1, 21}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ShipMovementTest, CursorUpFromRowOneWrapsToTwentyTwoAndLeavesTheGlyphOnTheFrame) {
  // The fighter drawn at (1, 2) over the top line, as after four missed shots.
  locate(console.screen, 1, 2);
  printText(console.screen, charText(kFighterCode));
  state.shipRow = 1;
  locate(console.screen, 22, 2);
  printText(console.screen, charText(kFighterCode));
  try {
    onCursorUp(game);
    FAIL() << "a cursor handler resumes the cycle";
  } catch (const ResumeCycle& resume) {
    EXPECT_EQ(resume.point, ResumePoint::LivesCheck);
  }
  EXPECT_EQ(state.shipRow, 21);
  EXPECT_EQ(cell(22, 2).code, ' ');
  EXPECT_EQ(cell(1, 2).code, kFighterCode);
}

TEST_F(ShipMovementTest, EraseFighterWrapsTheRowItBlanks) {
  struct Case {
    Single row;
    Single wrapped;
  };
  for (Case c : {Case{23, 2}, Case{1, 22}, Case{10, 10}, Case{22, 22}, Case{2, 2}}) {
    setWidth(console.screen, 40);
    locate(console.screen, static_cast<int>(c.wrapped), 2);
    printText(console.screen, charText(kFighterCode));
    state.shipRow = c.row;
    eraseFighter(game);
    EXPECT_EQ(state.shipRow, c.wrapped) << c.row;
    EXPECT_EQ(cell(static_cast<int>(c.wrapped), 2).code, ' ') << c.row;
  }
}

}  // namespace
}  // namespace vorpax::testing
