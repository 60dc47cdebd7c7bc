#include "flow/player_entry.h"

#include <gtest/gtest.h>

#include "flow_fixture.h"
#include "support/heap_usage.h"

namespace vorpax::testing {
namespace {

class PlayerEntryTest : public FlowTest {
 protected:
  PlayerEntryTest() { bannerScreen(); }

  // What a finished game leaves behind: every kind of field holds something.
  void leftoversOfAGame() {
    state.playerName = "OLD";
    state.lastScore = 77;
    state.fuel = 3.6f;
    state.lives = 1;
    state.fuelColour = 31;
    state.droneCount = 6;
    state.shipRow = 12;
    state.score = -450;
    state.droneRow[0] = 7;
    state.droneColumn[250] = 30;
    state.hiName[0] = "ZERO";
    state.hiName[10] = "OLD";
    state.hiName[50] = "LAST";
    state.hiScore[1] = 300;
    state.hiScore[50] = 5;
    armTrap(console.keyboard, TrapKey::F1, [] {});
    for (Cell& c : console.screen.cells)
      c = {'G', 0x07};  // the game-over text and more
  }

  // Every field is 0 or empty but the two the player entry fills in.
  void expectOnlyTheAnswers(const Text& name, Single lastScore) {
    EXPECT_EQ(state.playerName, name);
    EXPECT_EQ(state.lastScore, lastScore);
    for (Single v : {state.fuel, state.lives, state.fuelColour, state.droneCount, state.shipRow,
                     state.score}) {
      EXPECT_EQ(v, 0);
    }
    for (Single v : state.droneRow)
      EXPECT_EQ(v, 0);
    for (Single v : state.droneColumn)
      EXPECT_EQ(v, 0);
    for (const Text& t : state.hiName)
      EXPECT_EQ(t, "");
    for (Single v : state.hiScore)
      EXPECT_EQ(v, 0);
  }
};

TEST_F(PlayerEntryTest, BlankScreenThenResetThenTheTwoQuestions) {
  leftoversOfAGame();
  typeLine("ANN");
  typeLine("1200");
  enterPlayer(game);

  expectOnlyTheAnswers("ANN", 1200);
  for (const KeyTrap& trap : console.keyboard.traps) {
    EXPECT_EQ(trap.state, TrapState::Off);
    EXPECT_FALSE(trap.handler);
  }
  EXPECT_EQ(trimmed(1), "AH....YOUR NAME PLEASE ? ANN");
  EXPECT_EQ(trimmed(15), "YOUR LAST SCORE ? 1200");
  for (int r = 1; r <= 25; ++r) {
    if (r != 1 && r != 15) {
      EXPECT_TRUE(blankRow(r)) << "row " << r;
    }
  }
  EXPECT_EQ(cell(1, 1).attribute, 0x09);  // the banner's colour, before the first game
  EXPECT_EQ(cell(15, 1).attribute, 0x09);
  EXPECT_EQ(cell(24, 40).attribute, 0x09);  // cleared in it as well
  EXPECT_EQ(console.screen.width, 40);
  EXPECT_TRUE(pacer.exhausted());
}

// Emptied texts that kept their room would hold the longest names of earlier
// games for good: the reset gives that memory back.
TEST_F(PlayerEntryTest, TheResetReleasesTheMemoryOfEveryText) {
  typeLine("ANN");
  typeLine("0");
  enterPlayer(game);  // whatever line input keeps for good is in place now
  typeLine("ANN");
  typeLine("0");
  const support::HeapUsage before = support::heapUsage();
  state.playerName = Text(200, 'N');
  for (Text& name : state.hiName)
    name = Text(200, 'N');
  enterPlayer(game);
  const support::HeapUsage after = support::heapUsage();
  EXPECT_LE(after.blocks, before.blocks) << after;
  EXPECT_LE(after.bytes, before.bytes) << after;
  expectOnlyTheAnswers("ANN", 0);
}

TEST_F(PlayerEntryTest, SecondQuestionStandsOnRow15AfterANameThatWraps) {
  const Text name(90, 'N');  // 23 + 2 + 90 characters: rows 1 to 3
  typeLine(name);
  typeLine("5");
  enterPlayer(game);
  EXPECT_EQ(state.playerName, name);
  EXPECT_EQ(row(1), "AH....YOUR NAME PLEASE ? " + Text(15, 'N'));
  EXPECT_EQ(row(2), Text(40, 'N'));
  EXPECT_EQ(trimmed(3), Text(35, 'N'));
  EXPECT_TRUE(blankRow(4));
  EXPECT_EQ(trimmed(15), "YOUR LAST SCORE ? 5");
  EXPECT_EQ(state.lastScore, 5);
}

TEST_F(PlayerEntryTest, KeysWaitingBeforeTheResetAnswerTheNameQuestion) {
  typeAhead("BOB\r");  // typed during the game or at the play-again question
  typeLine("");        // an empty last score is 0
  enterPlayer(game);
  expectOnlyTheAnswers("BOB", 0);
}

TEST_F(PlayerEntryTest, EmptyNameIsStoredAsTheEmptyTextAndPromptsUseTheColourInForce) {
  setColour(console.screen, 14, 0);  // what the previous game left
  typeLine("");
  typeLine("-7");
  enterPlayer(game);
  expectOnlyTheAnswers("", -7);
  EXPECT_EQ(cell(1, 1).attribute, 0x0E);
  EXPECT_EQ(cell(15, 1).attribute, 0x0E);
  EXPECT_EQ(console.screen.foreground, 14);
}

TEST_F(PlayerEntryTest, RefusedAnswersAreAskedAgainBelow) {
  typeLine("SMITH, JOHN");  // an unquoted comma
  typeLine("\"SMITH, JOHN\"");
  typeLine("12ABC");
  typeLine("12 00");
  enterPlayer(game);
  EXPECT_EQ(state.playerName, "SMITH, JOHN");
  EXPECT_EQ(state.lastScore, 1200);
  EXPECT_EQ(trimmed(3), "Redo from start");
  EXPECT_EQ(trimmed(15), "YOUR LAST SCORE ? 12ABC");
  EXPECT_EQ(trimmed(17), "Redo from start");
  EXPECT_EQ(trimmed(18), "YOUR LAST SCORE ? 12 00");
}

}  // namespace
}  // namespace vorpax::testing
