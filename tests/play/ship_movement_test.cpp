#include "play/ship_movement.h"

#include <gtest/gtest.h>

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

class CycleWrapTest : public ShipMovementTest,
                      public ::testing::WithParamInterface<WrapCase> {};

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
    if (pressed && state.fuel < fuelAtPress && cell(2, 3).code == 'F') throw StopPlay{};
  });
  play();
  EXPECT_TRUE(shown);
  EXPECT_EQ(state.shipRow, c.wrappedRow);
  EXPECT_EQ(text(c.blankedRow, 2, 3), "   ");
  EXPECT_EQ(cell(static_cast<int>(c.wrappedRow), 2).code, kFighterCode);
}

INSTANTIATE_TEST_SUITE_P(
    Wraps, CycleWrapTest,
    ::testing::Values(WrapCase{"UpFromSix", 6, kUpKey, 5, 21, 5},
                      WrapCase{"DownFromTwentyOne", 21, kDownKey, 22, 6, 22}),
    [](const auto& info) { return std::string(info.param.name); });

// After a missed shot re-arms the keys, a second press before the cycle's wrap
// takes the fighter onto the frame.
struct FrameCase {
  const char* name;
  Single startRow;
  KeyEvent key;
  int frameRow;      // the fighter is drawn over the frame line here
  int erasedRow;     // the second press blanks column 2 of this row
  Single finalRow;   // after the cycle's wrap
};

class FrameRowTest : public ShipMovementTest, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(FrameRowTest, SecondPressAfterAMissedShotDrawsTheFighterOnTheFrame) {
  const FrameCase& c = GetParam();
  int stage = 0;
  atEveryCheck([&] {
    switch (stage) {
      case 0:
        if (allArmed()) {
          state.shipRow = c.startRow;
          press(c.key);
          stage = 1;
        }
        break;
      case 1:  // the resumed pass has drawn the fighter one row on: shoot and press again
        if (cell(c.erasedRow, 2).code == kFighterCode) {
          press(kF1Key);
          press(c.key);  // latched while its trap is stopped; fires once the miss re-arms it
          stage = 2;
        }
        break;
      case 2:
        if (cell(2, 3).code == 'F') throw StopPlay{};
        break;
    }
  });
  play();
  EXPECT_EQ(cell(c.frameRow, 2).code, kFighterCode) << "the glyph stays on the frame line";
  EXPECT_EQ(cell(c.erasedRow, 2).code, ' ');
  EXPECT_EQ(state.shipRow, c.finalRow);
}

INSTANTIATE_TEST_SUITE_P(
    Frame, FrameRowTest,
    ::testing::Values(FrameCase{"BottomLine", 21, kDownKey, 23, 22, 6},
                      FrameCase{"TopLine", 6, kUpKey, 4, 5, 21}),
    [](const auto& info) { return std::string(info.param.name); });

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
