/*
 * Plays whole games without a keyboard or a display and checks the screen, the game state and the
 * recorded sounds between steps. Each test sets a hook, which may press keys, note what it sees in
 * local variables or throw StopPlay, and then calls play(), which returns true only when the game
 * reached its own end. Drones are placed and the hook is set before play(), whose argument goes
 * into state.lastScore and so seeds the game. Most tests wait for a certain picture or trap state
 * rather than count checks, so that a press lands at a known point of the cycle.
 */
#include "play/game_cycle.h"

#include <gtest/gtest.h>

#include <vector>

#include "play_fixture.h"

namespace vorpax::testing {
namespace {

constexpr std::uint8_t kFighterCode = 27;
constexpr std::uint8_t kDroneCode = 254;

// A keyless game seeded with 0 ends by fuel.
constexpr Single kFuelGameSeed = 0;
// With this seed no spawn refills slot 4 in the three passes after the hit.
constexpr Single kFreezeSeed = 2;

TEST_F(PlayTest, InitGameDrawsOnlyTheBlueFrame) {
  atEveryCheck([&] {
    if (armed(TrapKey::CursorDown)) throw StopPlay{};  // the cycle's first step has run
  });
  play();
  EXPECT_EQ(state.fuel, 150);
  EXPECT_EQ(state.lives, 3);
  EXPECT_EQ(state.fuelColour, 7);
  EXPECT_EQ(state.droneCount, 6);
  EXPECT_EQ(state.shipRow, 10);
  const Text top = "\xC9" + repeatText(205, 36) + "\xBB";
  const Text separator = "\xCC" + repeatText(205, 36) + "\xB9";
  const Text bottom = "\xC8" + repeatText(205, 36) + "\xBC";
  EXPECT_EQ(text(1, 1, 38), top);
  EXPECT_EQ(text(4, 1, 38), separator);
  EXPECT_EQ(text(23, 1, 38), bottom);
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 40; ++column) {
      // The frame is rows 1, 4 and 23 and columns 1 and 38, so rows 24 and 25 and columns 39 and
      // 40 must stay blank.
      const bool frame = (row <= 23 && column <= 38) &&
                         (row == 1 || row == 4 || row == 23 || column == 1 || column == 38);
      SCOPED_TRACE(::testing::Message() << "row " << row << " column " << column);
      if (frame) {
        EXPECT_EQ(cell(row, column).attribute, 0x01);
      } else {
        // Only the code is compared here: a blank may carry another attribute.
        EXPECT_EQ(cell(row, column).code, ' ');
      }
    }
  }
  EXPECT_EQ(text(2, 1, 1), "\xBA");
  // Blue is still in force when the cycle starts, which is why the first pass draws the lives and
  // the fighter with attribute 0x01.
  EXPECT_EQ(console.screen.foreground, 1);
  EXPECT_EQ(console.screen.cursorRow, 5);
  EXPECT_EQ(console.screen.cursorColumn, 1);
}

TEST_F(PlayTest, FirstPassDrawsLivesAndFighterInBlueThenScoreThenFuel) {
  bool sawScore = false;
  atEveryCheck([&] {
    if (!sawScore && cell(2, 24).code == 'S') {
      sawScore = true;
      EXPECT_EQ(text(2, 15, 3), " 3 ");
      EXPECT_EQ(cell(2, 16).attribute, 0x01);
      EXPECT_EQ(cell(10, 2).code, kFighterCode);
      EXPECT_EQ(cell(10, 2).attribute, 0x01);
      EXPECT_EQ(text(2, 24, 10), "SCORE:  0 ");
      EXPECT_EQ(cell(2, 30).attribute, 0x07);
      EXPECT_EQ(cell(2, 3).code, ' ') << "the fuel read-out comes in the second half";
      // The first burn has already taken 1.2 from 150, though the fuel read-out is not on the
      // screen yet; it will show 148, without the fraction.
      EXPECT_EQ(state.fuel, 148.8f);
    }
    if (cell(2, 3).code == 'F') {
      EXPECT_TRUE(sawScore);
      EXPECT_EQ(text(2, 3, 11), "FUEL:  148 ");
      EXPECT_EQ(cell(2, 9).attribute, 0x07);
      throw StopPlay{};
    }
  });
  EXPECT_FALSE(play(kFuelGameSeed));
  EXPECT_TRUE(sawScore);
}

TEST_F(PlayTest, KeylessGameEndsByFuelAfter125Burns) {
  int burns = 0;
  Single lastFuel = 0;
  std::vector<std::string> fuelShown;
  int blinkingFromBurn = 0;
  atEveryCheck([&] {
    // lastFuel starts at 0, so filling up to 150 at the start is not counted; only a drop between
    // two checks is.
    if (state.fuel < lastFuel) ++burns;
    lastFuel = state.fuel;
    if (cell(2, 3).code == 'F') {
      std::string shown = text(2, 10, 4);
      // A value stays on the screen for many checks, so it is noted only when it changes.
      if (fuelShown.empty() || fuelShown.back() != shown) fuelShown.push_back(shown);
      if (blinkingFromBurn == 0 && cell(2, 3).attribute == 0x8F) blinkingFromBurn = burns;
    }
  });
  ASSERT_TRUE(play(kFuelGameSeed));
  EXPECT_EQ(burns, 125);
  EXPECT_NEAR(state.fuel, 0.0001879f, 1e-6);
  EXPECT_GT(state.lives, 0) << "this seed must end by fuel";
  ASSERT_GE(fuelShown.size(), 6u);
  // The read-out is printed over the old one: "148 ", then "147 ", ...
  EXPECT_EQ(fuelShown[0], "148 ");
  EXPECT_EQ(fuelShown[1], "147 ");
  // Five burns leave 144 and six leave 142.8, so the read-out goes from 144 to 142 and 143 is
  // never shown.
  EXPECT_EQ(fuelShown[4], "144 ");
  EXPECT_EQ(fuelShown[5], "142 ");
  // After 124 burns 1.2 is left and shows as 1. The 125th burn ends the game before a 0 can be
  // printed, as the loop below checks.
  EXPECT_EQ(fuelShown.back().substr(0, 2), "1 ") << "last shown at the 124th pass";
  for (const std::string& shown : fuelShown)
    EXPECT_NE(shown.substr(0, 2), "0 ");
  // 83 burns leave 50.4 and 84 leave 49.2: the label first blinks between these two values.
  EXPECT_EQ(blinkingFromBurn, 84);
  // Game over by fuel: the score read-out of the last pass, then ten lines.
  EXPECT_EQ(text(3, 3, 9), "GAME OVER");
  EXPECT_EQ(cell(3, 3).attribute, 0x07);
  for (int row = 4; row <= 12; ++row)
    EXPECT_EQ(text(row, 1, 9), "GAME OVER") << row;
  EXPECT_NE(text(13, 1, 9), "GAME OVER");
  EXPECT_EQ(console.screen.cursorRow, 13);
  for (int i = 0; i < kTrapKeyCount; ++i) {
    EXPECT_EQ(console.keyboard.traps[static_cast<std::size_t>(i)].state, TrapState::Off);
  }
}

TEST_F(PlayTest, ContactShowsOuchBeepsCostsALifeThenTheDroneEscapes) {
  placeDrone(1, 10, 3);  // next to the fighter: drawn in column 2 in the first pass
  bool sawOuch = false;
  int beepsAtOuch = -1;
  Single livesAtOuch = 0;
  // Starts at 1, a value the test does not expect, so the 0 checked below must have come from the
  // hook.
  Single scoreAtOuch = 1;
  atEveryCheck([&] {
    if (!sawOuch && text(10, 2, 4) == "OUCH") {
      sawOuch = true;
      beepsAtOuch = beeps();
      livesAtOuch = state.lives;
      scoreAtOuch = state.score;
    }
    // The contact costs a life but no points; the 150 points go only with the escape that follows,
    // so the hook waits for both the score and the tone.
    if (sawOuch && state.score == -150 && !tones().empty()) throw StopPlay{};
  });
  play(kFuelGameSeed);
  ASSERT_TRUE(sawOuch);
  EXPECT_EQ(beepsAtOuch, 1);
  EXPECT_EQ(livesAtOuch, 2);
  EXPECT_EQ(scoreAtOuch, 0);
  // The pause ran, the blanks covered OUCH and the lives read-out shows 2.
  EXPECT_EQ(text(10, 2, 6), "      ");
  EXPECT_EQ(text(2, 15, 3), " 2 ");
  EXPECT_EQ(state.droneColumn[1], 0);
  EXPECT_EQ(state.droneRow[1], 0);
  // The escape's tone comes after the beep: 55 Hz for 33 steps.
  std::size_t beepAt = speaker.events.size();
  // Ends with the index of the last beep. Without a beep, beepAt stays at the end of the list, the
  // next loop finds nothing and the test fails.
  for (std::size_t i = 0; i < speaker.events.size(); ++i) {
    if (speaker.events[i].kind == SoundEvent::Kind::Beep) beepAt = i;
  }
  bool toneAfterBeep = false;
  for (std::size_t i = beepAt; i < speaker.events.size(); ++i) {
    const SoundEvent& e = speaker.events[i];
    // The divisor is the 1193180 Hz timer clock over the pitch: 1193180 / 55 gives 21694.
    if (e.kind == SoundEvent::Kind::Tone && e.divisor == 21694 && e.steps == 33) {
      toneAfterBeep = true;
    }
  }
  EXPECT_TRUE(toneAfterBeep);
}

TEST_F(PlayTest, GameOverByLivesPrintsThirteenLinesFromRowThree) {
  // Three drones that reach the fighter one after another.
  placeDrone(1, 10, 4);
  // The drones start two columns apart, so each contact is over before the next drone arrives, and
  // three of them use up the three lives while most of the fuel is left.
  placeDrone(2, 10, 6);
  placeDrone(3, 10, 8);
  ASSERT_TRUE(play(kFuelGameSeed));
  EXPECT_EQ(state.lives, 0);
  EXPECT_GT(state.fuel, 100);
  for (int row = 3; row <= 15; ++row)
    EXPECT_EQ(text(row, 1, 9), "GAME OVER") << row;
  EXPECT_NE(text(16, 1, 9), "GAME OVER");
  EXPECT_EQ(console.screen.cursorRow, 16);
}

TEST_F(PlayTest, HitPlaysSixteenTonesScoresAndClearsTheSlotAndColumnEntry) {
  placeDrone(1, 10, 12);
  placeDrone(4, 15, 30);
  bool pressed = false;
  bool sawMark = false;
  atEveryCheck([&] {
    if (!pressed && armed(TrapKey::F1)) {
      press(kF1Key);  // at the first pass's lives check, before anything moves
      pressed = true;
    }
    if (cell(10, 12).code == '*') {
      sawMark = true;
      EXPECT_EQ(cell(10, 12).attribute, 0x04);
      EXPECT_EQ(text(10, 3, 9), "         ") << "the dash blanks what it passed";
    }
    // F1 was pressed before the first score read-out, so an S beside a score of 100 means the
    // resumed pass has already redrawn the lives and the fighter, whose colours are checked below.
    if (state.score == 100 && cell(2, 24).code == 'S') throw StopPlay{};
  });
  play(kFuelGameSeed);
  EXPECT_TRUE(sawMark);
  EXPECT_EQ(cell(10, 12).code, ' ');
  EXPECT_EQ(state.droneRow[1], 0);
  EXPECT_EQ(state.droneColumn[1], 12) << "the target's own column entry keeps its value";
  // A hit clears the column entry whose index is the column that was hit, here 12, and not the
  // entry of the target's slot 1.
  EXPECT_EQ(state.droneColumn[12], 0);
  EXPECT_EQ(state.score, 100);
  const std::vector<SoundEvent> played = tones();
  ASSERT_GE(played.size(), 16u);
  for (int i = 0; i < 16; ++i) {
    SCOPED_TRACE(i);
    // Integer division: the divisors run from 3977 at 300 Hz down to 3787 at 315 Hz. Each tone
    // starts 7 steps after the one before, just as that one ends.
    EXPECT_EQ(played[static_cast<std::size_t>(i)].divisor, 1193180 / (300 + i));
    EXPECT_EQ(played[static_cast<std::size_t>(i)].steps, 7);
    if (i > 0) {
      EXPECT_EQ(played[static_cast<std::size_t>(i)].step,
                played[static_cast<std::size_t>(i - 1)].step + 7);
    }
  }
  // Resumed at the lives check with red in force: the read-out and the fighter.
  EXPECT_EQ(cell(2, 16).attribute, 0x04);
  EXPECT_EQ(cell(10, 2).code, kFighterCode);
  EXPECT_EQ(cell(10, 2).attribute, 0x04);
}

TEST_F(PlayTest, DroneBlankedByAPassingLaserReappearsOneColumnLeft) {
  placeDrone(1, 10, 28);  // the target: beyond column 24, never hit
  placeDrone(2, 10, 16);  // nearer, not the target: only its image is blanked
  bool pressed = false;
  bool shotDone = false;
  atEveryCheck([&] {
    if (!pressed && armed(TrapKey::F1) && state.droneColumn[2] == 15 &&
        cell(10, 15).code == kDroneCode) {
      press(kF1Key);
      pressed = true;
      // F1 can still read as armed here, because the hook runs before the check collects the
      // press. Without this return the next condition would take the shot as already over.
      return;
    }
    if (pressed && !shotDone && armed(TrapKey::F1) && state.droneColumn[2] == 15) {
      shotDone = true;  // resumed at the arming: the sweep is over
      EXPECT_EQ(cell(10, 15).code, ' ');
      // The row entry is kept, so the drone is still in play and is drawn again when it next
      // moves.
      EXPECT_EQ(state.droneRow[2], 10);
    }
    if (shotDone && state.droneColumn[2] == 14 && cell(10, 14).code == kDroneCode) {
      throw StopPlay{};
    }
  });
  EXPECT_FALSE(play(kFuelGameSeed));
  EXPECT_TRUE(shotDone);
  EXPECT_EQ(state.score, 0);
  EXPECT_EQ(state.droneRow[1], 10);
}

TEST_F(PlayTest, HitInAColumnEqualToAnotherSlotFreezesThatDrone) {
  placeDrone(1, 10, 5);   // moves to column 4 and is hit there
  placeDrone(4, 12, 21);  // slot 4: frozen by the hit in column 4
  bool pressed = false;
  int passesAfterHit = 0;
  Single lastFuel = 0;
  atEveryCheck([&] {
    if (!pressed && state.droneColumn[1] == 4 && cell(12, 20).code == kDroneCode &&
        armed(TrapKey::F1)) {
      press(kF1Key);
      pressed = true;
    }
    // A drop in fuel marks one pass; only those after the hit has scored are counted.
    if (state.fuel < lastFuel && state.score == 100) ++passesAfterHit;
    lastFuel = state.fuel;
    if (passesAfterHit == 3) throw StopPlay{};
  });
  play(kFreezeSeed);
  ASSERT_EQ(state.score, 100);
  // The hit in column 4 zeroed entry 4, which belongs to the other drone. Its row stays 12, but
  // with column 0 it no longer moves, so its image is still at column 20 three passes later.
  EXPECT_EQ(state.droneColumn[4], 0);
  EXPECT_EQ(state.droneRow[4], 12);
  EXPECT_EQ(cell(12, 20).code, kDroneCode) << "its image stays where it was last drawn";
  EXPECT_EQ(cell(12, 19).code, ' ');
}

TEST_F(PlayTest, HeldF1ThatMissesFreezesTheDronesAndBurnsNoFuel) {
  placeDrone(1, 12, 30);
  std::uint64_t shotsLeft = 200;
  atEveryCheck([&] {
    if (shotsLeft > 0 && trapState(TrapKey::F1) != TrapState::Off) {
      press(kF1Key);  // a held key repeats at every step
      // Counts the checks that see the dash in column 24, the end of its sweep, not the presses.
      if (text(10, 24, 1) == "-") --shotsLeft;
      return;
    }
    if (shotsLeft == 0) throw StopPlay{};
  });
  play(kFuelGameSeed);
  // Still exactly 150: each missed shot resumes at the arming, and the next press fires before the
  // pass gets as far as the burn or the drones.
  EXPECT_EQ(state.fuel, 150);
  EXPECT_EQ(state.droneColumn[1], 30);
  EXPECT_EQ(state.score, 0);
}

TEST_F(PlayTest, BothCursorKeysPendingAtOneCheckOnlyCursorDownMoves) {
  bool pressed = false;
  atEveryCheck([&] {
    // All three traps must be armed first, so that both presses are pending at the same check.
    if (!pressed && armed(TrapKey::CursorUp) && armed(TrapKey::CursorDown) && armed(TrapKey::F1)) {
      press(kUpKey);
      press(kDownKey);
      pressed = true;
      return;
    }
    if (pressed && cell(11, 2).code == kFighterCode) throw StopPlay{};
  });
  play(kFuelGameSeed);
  // Had both moves counted, the fighter would be back on row 10.
  EXPECT_EQ(state.shipRow, 11);
  EXPECT_EQ(cell(10, 2).code, ' ');
  // The cycle resumes at the lives check, past the step that arms the keys, so both traps are
  // still stopped when the fighter appears on row 11.
  EXPECT_EQ(trapState(TrapKey::CursorUp), TrapState::Stopped);
  EXPECT_EQ(trapState(TrapKey::CursorDown), TrapState::Stopped);
}

TEST_F(PlayTest, F1AndACursorKeyPendingAtOneCheckMoveTheFighterAndFireNothing) {
  bool pressed = false;
  bool dashSeen = false;
  atEveryCheck([&] {
    for (int column = 3; column <= 24; ++column)
      dashSeen |= cell(10, column).code == '-';
    if (!pressed && armed(TrapKey::F1)) {
      press(kF1Key);
      press(kDownKey);
      pressed = true;
      return;
    }
    if (pressed && cell(11, 2).code == kFighterCode) {
      // Stopped and not armed: the press on F1 was taken, yet no dash was seen in columns 3 to 24.
      EXPECT_EQ(trapState(TrapKey::F1), TrapState::Stopped);
      throw StopPlay{};
    }
  });
  play(kFuelGameSeed);
  EXPECT_FALSE(dashSeen);
  EXPECT_EQ(state.shipRow, 11);
}

}  // namespace
}  // namespace vorpax::testing
