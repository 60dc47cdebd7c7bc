/*
 * Plays the closing screen from start to finish and checks the text grid, the high-score slots in
 * the game state and the bytes of SKORAX.DAT. The fixture leaves the screen full of old game text,
 * then close() stores a name and score, queues the answer and runs showClosing. Parameterised
 * cases vary the sign of the score and its place against slot 9, while single tests cover name
 * lengths, answers and files left open. The last test calls sortHighScores directly, without a
 * screen. Slots count from 1 to 10, and the player's entry goes into slot 10 before any sorting.
 */
#include "closing/closing_screen.h"

#include <gtest/gtest.h>

#include <ostream>

#include <array>

#include "console/output_file.h"
#include "flow/flow_fixture.h"

namespace vorpax::testing {
namespace {

// Every table row of an empty slot: no name, 14 blanks, then 0 with its sign place.
const Text kEmptyRow = Text(15, ' ') + "0";
// Differs from anything the score file can hold, so finding it afterwards proves that the file was
// not rewritten.
const Text kOldFile = "OLD CONTENTS\r\n";

// Each line brings its own blank after the number; only CR LF is added here, so "ANN, 300 "
// becomes 11 bytes.
Text scoreFileOf(const std::array<Text, 10>& lines) {
  Text bytes;
  for (const Text& line : lines)
    bytes += line + "\r\n";
  return bytes;
}

class ClosingTest : public FlowTest {
 protected:
  // Every cell gets a letter and attribute 0x01, which the closing screen never draws with here. A
  // cell it fails to clear or redraw therefore shows up in the blank-row and colour checks.
  ClosingTest() {
    bannerScreen();
    setColour(console.screen, 7, 0);  // a game lost by fuel leaves 7 on 0
    for (Cell& c : console.screen.cells)
      c = {'G', 0x01};  // game-over text and frame
  }

  // The answer must be queued before showClosing runs, because the question reads it during that
  // call.
  Text close(const Text& name, Single score, const Text& answer = "N") {
    state.playerName = name;
    state.score = score;
    typeLine(answer);
    return showClosing(game);
  }
};

struct SignCase {
  const char* name;
  Single score;
  Text row5;  // the second listing's first row
  Text row17;
  // Zero ties with the empty slots and the sort keeps the order of equals, so that entry stays in
  // 10; a negative score stays there unsorted.
  int playerSlot;  // where the player's entry stands after the closing screen
  Text file;
};

// GoogleTest finds this by argument lookup and prints the case's name in place of its raw bytes.
void PrintTo(const SignCase& c, std::ostream* os) {
  *os << c.name;
}

// A number's sign place holds a blank or the minus, hence "WAS 300" but "WAS-150".
const SignCase kSignCases[] = {
    {"Positive", 300, "ANN" + Text(11, ' ') + " 300", "YOUR SCORE, ANN, WAS 300", 1,
     scoreFileOf(
         {"ANN, 300 ", ", 0 ", ", 0 ", ", 0 ", ", 0 ", ", 0 ", ", 0 ", ", 0 ", ", 0 ", ", 0 "})},
    {"Zero", 0, kEmptyRow, "YOUR SCORE, ANN, WAS 0", 10,
     scoreFileOf(
         {", 0 ", ", 0 ", ", 0 ", ", 0 ", ", 0 ", ", 0 ", ", 0 ", ", 0 ", ", 0 ", "ANN, 0 "})},
    {"Negative", -150, kEmptyRow, "YOUR SCORE, ANN, WAS-150", 10, kOldFile},
};

// WithParamInterface adds only the parameter; TestWithParam would bring in a second
// ::testing::Test base beside the fixture's own.
class ClosingSigns : public ClosingTest, public ::testing::WithParamInterface<SignCase> {};

TEST_P(ClosingSigns, TableScoreLineQuestionAndFileBySignOfTheScore) {
  const SignCase& c = GetParam();
  writeFile("SKORAX.DAT", kOldFile);
  EXPECT_EQ(close("ANN", c.score), "N");

  EXPECT_EQ(row(1), Text(40, ' '));
  EXPECT_EQ(trimmed(2), " HIGH SCORES....");
  EXPECT_EQ(row(3), Text(39, '_') + " ");
  EXPECT_TRUE(blankRow(4));
  EXPECT_EQ(trimmed(5), c.row5);
  // Row 14 is slot 10 as the first listing drew it, still empty: the second listing ends at slot
  // 9, so a score of 0 leaves ANN off the table.
  for (int r = 6; r <= 14; ++r)
    EXPECT_EQ(trimmed(r), kEmptyRow) << "row " << r;
  for (int r : {15, 16, 18, 19, 20, 21, 24, 25})
    EXPECT_TRUE(blankRow(r)) << "row " << r;
  EXPECT_EQ(trimmed(17), c.row17);
  EXPECT_EQ(text(17, 1, static_cast<int>(c.row17.size()) + 1), c.row17 + " ");
  EXPECT_EQ(trimmed(22), "PLAY AGAIN (Y OR N)? N");
  EXPECT_EQ(console.screen.cursorRow, 23);

  // Drawn in the colour the game left; none of its own.
  for (int r = 1; r <= 25; ++r) {
    for (int col = 1; col <= 40; ++col)
      ASSERT_EQ(cell(r, col).attribute, 0x07) << r << "," << col;
  }
  EXPECT_EQ(console.screen.foreground, 7);

  for (int i = 1; i <= 10; ++i) {
    const bool player = i == c.playerSlot;
    EXPECT_EQ(state.hiName[i], player ? "ANN" : "") << "slot " << i;
    EXPECT_EQ(state.hiScore[i], player ? c.score : 0) << "slot " << i;
  }
  EXPECT_EQ(readFile("SKORAX.DAT"), c.file);
  EXPECT_TRUE(console.files.open.empty());
}

INSTANTIATE_TEST_SUITE_P(Scores, ClosingSigns, ::testing::ValuesIn(kSignCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ClosingTest, FirstExampleFileIs65Bytes) {
  close("ANN", 300);
  const Text file = readFile("SKORAX.DAT");
  ASSERT_EQ(file.size(), 65u);
  // "ANN, 300 " and CR LF make 11 bytes, and nine empty entries of 6 bytes follow: 11 + 54 = 65.
  EXPECT_EQ(file.substr(0, 11), "\x41\x4E\x4E\x2C\x20\x33\x30\x30\x20\x0D\x0A");
  for (std::size_t line = 0; line < 9; ++line) {
    EXPECT_EQ(file.substr(11 + 6 * line, 6), "\x2C\x20\x30\x20\x0D\x0A");
  }
}

TEST_F(ClosingTest, NegativeScoreWithNoFileWritesNone) {
  close("ANN", -150);
  EXPECT_EQ(readFile("SKORAX.DAT"), "<missing>");
}

TEST_F(ClosingTest, LongNamePushesTheScoreToTheNextRowAndTheListingDown) {
  const Text name = "ABCDEFGHIJKLMN";  // 14 characters: the zone step ends the row
  close(name, 300);
  EXPECT_EQ(trimmed(5), name + " 0");  // the first listing's 0 in column 16 stays
  // " 300 " over the first listing's row, whose 0 in column 16 stays.
  EXPECT_EQ(trimmed(6), " 300" + Text(11, ' ') + "0");
  for (int r = 7; r <= 14; ++r)
    EXPECT_EQ(trimmed(r), kEmptyRow) << "row " << r;
  // Slot 1 takes rows 5 and 6, and slots 2 to 9 take rows 7 to 14, so even the shifted listing
  // does not reach this row.
  EXPECT_TRUE(blankRow(15));
  EXPECT_EQ(trimmed(17), "YOUR SCORE, " + name + ", WAS 300");
}

// "YOUR SCORE, " fills 12 columns and the name needs 30 more, 42 on a row of 40, so the whole name
// moves down instead of being split.
TEST_F(ClosingTest, NameThatDoesNotFitRow17StartsRow18) {
  const Text name(30, 'W');
  close(name, 100);
  EXPECT_EQ(trimmed(17), "YOUR SCORE,");
  EXPECT_EQ(trimmed(18), name + ", WAS 100");
  EXPECT_EQ(trimmed(22), "PLAY AGAIN (Y OR N)? N");
}

TEST_F(ClosingTest, EmptyNameShowsTheScoreAlone) {
  close("", 300);
  EXPECT_EQ(trimmed(5), Text(14, ' ') + " 300");
  EXPECT_EQ(trimmed(17), "YOUR SCORE, , WAS 300");
  EXPECT_EQ(readFile("SKORAX.DAT").substr(0, 7), ", 300 \r");
}

TEST_F(ClosingTest, AnswerIsReturnedAsTypedAndKeysTypedAheadAnswerAtOnce) {
  EXPECT_EQ(close("ANN", 0, "  yes "), "yes");
  typeAhead(kF1);  // an ordinary key here: the game turned its traps off
  typeAhead("Y\r");
  EXPECT_EQ(showClosing(game), "Y");  // with nothing left in the script: no wait
}

TEST_F(ClosingTest, FilesOpenWhenTheScreenBeginsAreClosedBeforeTheScoreFile) {
  openOutput(console.files, "OTHER.DAT", 1);
  writeText(console.files, 1, "KEPT", PrintEnd::NewLine);
  close("ANN", 300);  // number 1 is free again for the score file
  EXPECT_EQ(readFile("OTHER.DAT"), "KEPT\r\n");
  EXPECT_EQ(readFile("SKORAX.DAT").substr(0, 11), "ANN, 300 \r\n");
}

// The rank test compares with slot 9 only; ties rank and land below the older entry.
struct RankCase {
  const char* name;
  Single score;
  bool ranks;
};

void PrintTo(const RankCase& c, std::ostream* os) {
  *os << c.name;
}

class ClosingRank : public ClosingTest, public ::testing::WithParamInterface<RankCase> {};

TEST_P(ClosingRank, ScoreBelowTheNinthSlotIsNeitherSortedNorWritten) {
  const RankCase& c = GetParam();
  const std::array<Single, 10> old = {900, 800, 700, 600, 500, 400, 300, 250, 200, 0};
  for (std::size_t i = 1; i <= 9; ++i) {
    state.hiName[i] = Text(1, static_cast<char>('A' + i - 1));
    state.hiScore[i] = old[i - 1];
  }
  writeFile("SKORAX.DAT", kOldFile);
  close("NEW", c.score);
  // NEW stands in slot 10 either way, since a tie with slot 9 stays below it. Only the file tells
  // whether the score ranked.
  if (!c.ranks) {
    EXPECT_EQ(state.hiName[10], "NEW");
    EXPECT_EQ(readFile("SKORAX.DAT"), kOldFile);
    EXPECT_EQ(trimmed(13), "I" + Text(14, ' ') + "200");
    return;
  }
  EXPECT_EQ(state.hiName[9], "I");
  EXPECT_EQ(state.hiName[10], "NEW");
  const Text file = readFile("SKORAX.DAT");
  const Text last = "I, 200 \r\nNEW, 200 \r\n";
  ASSERT_GE(file.size(), last.size());
  EXPECT_EQ(file.substr(file.size() - last.size()), last);
}

INSTANTIATE_TEST_SUITE_P(Scores, ClosingRank,
                         ::testing::Values(RankCase{"Below", 199.99f, false},
                                           RankCase{"Equal", 200, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The letters record the starting slots: the three tens, from B, E and J, must come out in that
// order. Slots 0 and 11 hold scores that would move if the sort reached past its range, such as
// 99, which would rise to the top.
TEST(HighScoreSort, DescendingAndStableAmongEqualScoresWithinSlots1To10) {
  GameState state;
  const std::array<Single, 10> scores = {5, 10, 5, 0, 10, 7, 5, -1, 0, 10};
  for (std::size_t i = 1; i <= 10; ++i) {
    state.hiName[i] = Text(1, static_cast<char>('A' + i - 1));
    state.hiScore[i] = scores[i - 1];
  }
  state.hiName[0] = "ZERO";
  state.hiScore[0] = 1;
  state.hiName[11] = "ELEVEN";
  state.hiScore[11] = 99;
  sortHighScores(state);

  const std::array<const char*, 10> names = {"B", "E", "J", "F", "A", "C", "G", "D", "I", "H"};
  const std::array<Single, 10> sorted = {10, 10, 10, 7, 5, 5, 5, 0, 0, -1};
  for (std::size_t i = 1; i <= 10; ++i) {
    EXPECT_EQ(state.hiName[i], names[i - 1]) << "slot " << i;
    EXPECT_EQ(state.hiScore[i], sorted[i - 1]) << "slot " << i;
  }
  EXPECT_EQ(state.hiName[0], "ZERO");
  EXPECT_EQ(state.hiScore[0], 1);
  EXPECT_EQ(state.hiName[11], "ELEVEN");
  EXPECT_EQ(state.hiScore[11], 99);
}

}  // namespace
}  // namespace vorpax::testing
