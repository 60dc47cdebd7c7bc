// Whole runs of the headless driver checked screen by screen: the banner, the
// instructions page, the player entry, a ranking game and its score file, a
// losing game that leaves an old score file alone, and a replay.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/headless_process.h"

namespace vorpax {
namespace {

using support::dumpLines;
using support::HeadlessDirectory;
using support::ProcessResult;

// The scripts here end while the program still waits for input, so running out of keys is the
// normal end of a run.
constexpr int kExitKeysExhausted = 3;

// Keys up to the name question: past the credits and the banner, no instructions.
const std::string kToNameQuestion = "key Space\nkey Space\ntype n\nkey Enter\n";
// Built from kToNameQuestion, which must stay defined above it: strings in one source file are
// initialised in order. After name and last score no key follows, so the game plays out untouched.
const std::string kKeylessGame = kToNameQuestion + "type ANN\nkey Enter\ntype 0\nkey Enter\n";

// Binary mode keeps the bytes as stored. A file that cannot be opened gives an empty string, which
// the callers must check for.
std::string sourceFile(const std::string& relative) {
  std::ifstream in(std::string(VORPAX_SOURCE_DIR) + "/" + relative, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Takes a string rather than a char because a box-drawing glyph is several bytes in UTF-8. A count
// of 0 gives the empty string.
std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i)
    out += s;
  return out;
}

// GoogleTest builds a new fixture for each test, so each one has its own directory and no score
// file passes from one test to the next.
class GameScreens : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so a missing driver is told once
    // instead of as a string of odd mismatches.
    ASSERT_TRUE(std::filesystem::exists(*support::headlessDriver()))
        << *support::headlessDriver() << " is not built";
  }
  // Runs a script; returns the screen dump's lines (header, 25 glyph rows, 25 attribute rows).
  std::vector<std::string> run(const std::string& script) {
    dir.write("keys.txt", script);
    result = dir.run({"--script", "keys.txt", "--screen", "screen.txt", "--sound", "sound.txt"});
    auto dump = dir.read("screen.txt");
    // A missing dump becomes an empty vector, so the tests must assert the size of 51 before they
    // index a line.
    return dump ? dumpLines(*dump) : std::vector<std::string>{};
  }
  // The attribute bytes of row r (1-based), as hexadecimal pairs, from column c on.
  static std::string attributes(const std::vector<std::string>& lines, int row, int column,
                                int count) {
    return lines[static_cast<std::size_t>(25 + row)].substr(
        static_cast<std::size_t>(2 * (column - 1)), static_cast<std::size_t>(2 * count));
  }

  HeadlessDirectory dir;
  ProcessResult result;
};

TEST_F(GameScreens, BannerShowsTheBoxInLightBlueAndBeepsBeforeItsBottomRow) {
  auto lines = run("key Space\n");
  ASSERT_EQ(result.exitCode, kExitKeysExhausted) << result.errors;
  ASSERT_EQ(lines.size(), 51u);
  // The header holds the width, the cursor's row and column, and whether the cursor is switched
  // on.
  EXPECT_EQ(lines[0], "40 24 1 0");
  const std::string pad8(8, ' ');
  EXPECT_EQ(lines[5].substr(18, 3), "QRT");
  EXPECT_EQ(lines[7].substr(7, 26), "General  utility  programs");
  // The whole line is compared because byte offsets stop matching columns after the first box
  // glyph. The cells add up to the width: 8 + 1 + 21 + 1 + 9 = 40.
  EXPECT_EQ(lines[10], pad8 + "╒" + repeat("═", 21) + "╕" + std::string(9, ' '));
  EXPECT_EQ(lines[11], pad8 + "│       VORPAX        │" + std::string(9, ' '));
  EXPECT_EQ(lines[12], pad8 + "│" + std::string(21, ' ') + "│" + std::string(9, ' '));
  EXPECT_EQ(lines[13], pad8 + "│     Version  1B     │" + std::string(9, ' '));
  EXPECT_EQ(lines[14], pad8 + "╘" + repeat("═", 21) + "╛" + std::string(9, ' '));
  EXPECT_EQ(lines[17].substr(6, 29), "FEBRUARY 03,1982   QRT-2-9-D ");
  EXPECT_EQ(lines[23].substr(5, 30), "Press space bar to continue...");
  // The box spans columns 9 to 31 on rows 10 to 14; attribute 09 is light blue on black.
  for (int row = 10; row <= 14; ++row)
    EXPECT_EQ(attributes(lines, row, 9, 23), repeat("09", 23));
  EXPECT_EQ(attributes(lines, 5, 19, 3), "0F0F0F");
  EXPECT_EQ(attributes(lines, 23, 6, 1), "09");
  auto sound = dir.read("sound.txt");
  ASSERT_TRUE(sound);
  EXPECT_TRUE(sound->starts_with("beep ")) << *sound;
}

TEST_F(GameScreens, InstructionsPageRollsUpFromTheBottomRow) {
  auto lines = run("key Space\nkey Space\ntype yes\nkey Enter\n");
  ASSERT_EQ(result.exitCode, kExitKeysExhausted) << result.errors;
  ASSERT_EQ(lines.size(), 51u);
  EXPECT_EQ(lines[0], "40 24 1 0");
  const std::string blank(40, ' ');
  EXPECT_EQ(lines[1], blank);
  EXPECT_EQ(lines[2], "               Vorpax" + std::string(19, ' '));
  EXPECT_EQ(lines[4], "  You are the reverse arrow (It is      ");
  EXPECT_EQ(lines[6], "inverse swept wings)." + std::string(19, ' '));
  EXPECT_EQ(lines[10], "a huge mass of drone ships that is try- ");
  EXPECT_EQ(lines[23], "  Good hunting" + std::string(26, ' '));
  EXPECT_EQ(lines[24], blank);
  EXPECT_EQ(lines[25], "Press any key to start game..." + std::string(10, ' '));
}

TEST_F(GameScreens, ScorePromptStandsOnRow15AfterANameThatWraps) {
  const std::string name(60, 'N');
  auto lines = run(kToNameQuestion + "type " + name + "\nkey Enter\n");
  ASSERT_EQ(result.exitCode, kExitKeysExhausted) << result.errors;
  ASSERT_EQ(lines.size(), 51u);
  // The prompt fills 25 cells, so 15 letters fit on row 1 and the other 45 wrap onto the rows
  // below. The next prompt must still stand on row 15, with the cursor just after its 18
  // characters, in column 19.
  EXPECT_EQ(lines[1], "AH....YOUR NAME PLEASE ? " + name.substr(0, 15));
  EXPECT_EQ(lines[15].substr(0, 18), "YOUR LAST SCORE ? ");
  EXPECT_EQ(lines[0], "40 15 19 0");
}

TEST_F(GameScreens, ARankingGameWritesTheScoreFileByteForByte) {
  const std::string script = sourceFile("tests/e2e/scripts/ranking_game.txt");
  ASSERT_FALSE(script.empty()) << "tests/e2e/scripts/ranking_game.txt is missing";
  auto lines = run(script);
  ASSERT_EQ(result.exitCode, kExitKeysExhausted) << result.errors;
  ASSERT_EQ(lines.size(), 51u);
  // A number is printed with a space before and after it: 14 + 6 + 20 = 40 cells. The nine unused
  // rows show a bare 0 in the same column.
  EXPECT_EQ(lines[5], "ACE" + std::string(11, ' ') + " 5300 " + std::string(20, ' '));
  for (int row = 6; row <= 14; ++row) {
    EXPECT_EQ(lines[static_cast<std::size_t>(row)],
              std::string(14, ' ') + " 0 " + std::string(23, ' '));
  }
  EXPECT_EQ(lines[17], "YOUR SCORE, ACE, WAS 5300 " + std::string(14, ' '));
  EXPECT_EQ(lines[22].substr(0, 21), "PLAY AGAIN (Y OR N)? ");
  // Ten records are written whatever the number of players, the unused ones with an empty name and
  // 0, and each ends in CR LF.
  std::string expected = "ACE, 5300 \r\n" + repeat(", 0 \r\n", 9);
  EXPECT_EQ(dir.read("SKORAX.DAT"), expected);
  // The explosions were heard: 300 Hz tones of seven steps.
  auto sound = dir.read("sound.txt");
  ASSERT_TRUE(sound);
  // 3977 is the timer divisor of 300 Hz, 1193180 / 300 rounded down.
  EXPECT_NE(sound->find(" 3977 7\n"), std::string::npos);
}

TEST_F(GameScreens, ALosingGameLeavesAnOldScoreFileUntouched) {
  const std::string old = "OLD, 100 \r\n" + repeat(", 0 \r\n", 9);
  dir.write("SKORAX.DAT", old);
  auto lines = run(kKeylessGame);
  ASSERT_EQ(result.exitCode, kExitKeysExhausted) << result.errors;
  ASSERT_EQ(lines.size(), 51u);
  // A negative score has its minus sign where a positive one has the leading space, so this text
  // alone shows that points were lost.
  EXPECT_TRUE(lines[17].starts_with("YOUR SCORE, ANN, WAS-")) << lines[17];
  EXPECT_EQ(dir.read("SKORAX.DAT"), old);
}

TEST_F(GameScreens, AReplayStartsFromAnEmptyTable) {
  std::string script = sourceFile("tests/e2e/scripts/ranking_game.txt");
  ASSERT_FALSE(script.empty());
  // These keys answer the question at which the ranking script stops, then enter a second player
  // who presses nothing during play.
  script += "type Y\nkey Enter\ntype BOB\nkey Enter\ntype 0\nkey Enter\n";
  auto lines = run(script);
  ASSERT_EQ(result.exitCode, kExitKeysExhausted) << result.errors;
  ASSERT_EQ(lines.size(), 51u);
  // The second game's closing screen: BOB lost points, ACE is not listed.
  EXPECT_TRUE(lines[17].starts_with("YOUR SCORE, BOB, WAS-")) << lines[17];
  for (int row = 5; row <= 14; ++row) {
    EXPECT_EQ(lines[static_cast<std::size_t>(row)].find("ACE"), std::string::npos) << row;
  }
  // BOB's losing game must not rewrite the file, so it still holds the table of the first game
  // although the screen no longer shows it.
  EXPECT_EQ(dir.read("SKORAX.DAT"), "ACE, 5300 \r\n" + repeat(", 0 \r\n", 9));
}

}  // namespace
}  // namespace vorpax
