// The check of a recording sent to the world table: what its replay gives is
// what the closing screen shows, whatever the recording was edited to claim;
// what is no finished game within the limits is refused with one line.

#include "scores/game_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "headless/key_script.h"
#include "support/scores_client.h"
#include "support/world_recordings.h"

namespace vorpax {
namespace {

using support::closingScoreRow;
using support::winningRecording;

// Builds the row the way the closing screen prints it: a number that is not negative has a space
// where a minus would stand. A score of 120 gives "WAS 120", one of -5 gives "WAS-5".
std::string closingRowOf(const FinishedGame& game) {
  return "YOUR SCORE, " + game.name + ", WAS" + (game.score < 0 ? "" : " ") +
         std::to_string(game.score);
}

TEST(RecordingCheck, TakesTheNameAndTheScoreTheClosingScreenShows) {
  const support::WorldRecording recording = winningRecording("ANN");
  const CheckedRecording checked = checkRecording(recording.text, ReplayLimits{});
  ASSERT_EQ(checked.refusal, "");
  ASSERT_EQ(checked.games.size(), 1u);
  EXPECT_EQ(checked.games[0].name, "ANN");
  EXPECT_EQ(checked.games[0].score, static_cast<std::int64_t>(recording.score));
  EXPECT_GT(checked.games[0].score, 0);
  // The row built from the checked game has to equal the one read off the recording itself, so
  // name, sign and score are compared at once.
  EXPECT_EQ(closingRowOf(checked.games[0]), closingScoreRow(recording.text));
}

// Every F1 line from the n-th on left out: the fighter fires less.
std::string withoutShotsFrom(const std::string& text, int n) {
  std::string kept;
  int shots = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    // The end lies one past the newline, so each kept line stays whole. The text has to end in a
    // newline for its last line to be found.
    const std::size_t end = text.find('\n', at) + 1;
    const std::string line = text.substr(at, end - at);
    at = end;
    // The count goes up only on lines that hold an F1 key, as && stops before it on others. With n
    // = 3 the first two shots are kept and the third and later ones dropped. The space before
    // "key" means that a line which begins with "key F1" is not counted.
    if (line.find(" key F1") != std::string::npos && ++shots >= n) continue;
    kept += line;
  }
  return kept;
}

// One way to alter a recording. The name becomes the suffix of the test, and apply is a plain
// function pointer, so the lambdas in the table may capture nothing.
struct Edit {
  const char* name;
  std::string (*apply)(const std::string&);
};

// Edits a forger would make to claim more than the game scored.
const Edit kEdits[] = {
    {"ShotsLeftOut", [](const std::string& t) { return withoutShotsFrom(t, 3); }},
    {"ShotsAddedAtTheEnd",
     [](const std::string& t) {
       // F1 pressed many times after the game ended: no trap is on, so the
       // keys reach the play-again answer.
       std::string more = t;
       for (int i = 0; i < 50; ++i)
         more += "key F1\n";
       return more;
     }},
    {"NameChanged",
     [](const std::string& t) { return support::replacedOnce(t, "type ANN", "type BOB"); }},
    {"SeedChanged",
     [](const std::string& t) {
       // Puts a 7 in front of what is typed after the name, so an answer of 5 would become 75 and
       // the game would run from another seed.
       return support::replacedOnce(t, "type ANN\nkey Enter\ntype ", "type ANN\nkey Enter\ntype 7");
     }},
    {"ScoreClaimedInAComment",
     [](const std::string& t) { return t + "# score 999999\ntype 999999\n"; }},
};

class EditedRecording : public testing::TestWithParam<Edit> {};

TEST_P(EditedRecording, RanksWhatItsReplayGivesAndNothingElse) {
  const support::WorldRecording recording = winningRecording("ANN");
  const std::string edited = GetParam().apply(recording.text);
  // An edit that changed nothing would only test the plain recording again, so the test stops
  // there.
  ASSERT_NE(edited, recording.text);
  const CheckedRecording checked = checkRecording(edited, ReplayLimits{});
  // The closing row of the edited text decides which result is right. Without such a row no game
  // was finished, and the check has to refuse the text and list no games.
  const std::string yardstick = closingScoreRow(edited);
  if (yardstick.empty()) {
    EXPECT_NE(checked.refusal, "");
    EXPECT_TRUE(checked.games.empty());
    return;
  }
  ASSERT_EQ(checked.refusal, "") << yardstick;
  ASSERT_FALSE(checked.games.empty());
  // Compares the first game, since keys added at the end may reach beyond it.
  EXPECT_EQ(closingRowOf(checked.games[0]), yardstick);
}

INSTANTIATE_TEST_SUITE_P(Forgeries, EditedRecording, testing::ValuesIn(kEdits),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RecordingCheck, ShotsLeftOutScoreLess) {
  const support::WorldRecording recording = winningRecording("ANN");
  const CheckedRecording checked =
      checkRecording(withoutShotsFrom(recording.text, 1), ReplayLimits{});
  // With n = 1 each timed F1 line is gone, yet the replay must still finish its one game for the
  // scores to be compared.
  ASSERT_EQ(checked.games.size(), 1u) << checked.refusal;
  EXPECT_LT(checked.games[0].score, static_cast<std::int64_t>(recording.score));
}

TEST(RecordingCheck, TakesEveryGameOfARecordingThatPlaysAgain) {
  // The second game is played blind: its score is whatever the replay gives.
  const support::WorldRecording recording = winningRecording("ANN");
  // The added keys answer the play-again question with Y, then give a new name and a 5 for the
  // seed.
  const std::string twice = recording.text +
                            "type Y\nkey Enter\ntype EVE\nkey Enter\n"
                            "type 5\nkey Enter\n";
  const CheckedRecording checked = checkRecording(twice, ReplayLimits{});
  ASSERT_EQ(checked.games.size(), 2u) << checked.refusal;
  EXPECT_EQ(checked.games[0].name, "ANN");
  EXPECT_EQ(checked.games[1].name, "EVE");
  // The recording sent after the first game names that game as this one does.
  const CheckedRecording once = checkRecording(recording.text, ReplayLimits{});
  ASSERT_EQ(once.games.size(), 1u);
  EXPECT_EQ(once.games[0].digest, checked.games[0].digest);
  EXPECT_NE(checked.games[1].digest, checked.games[0].digest);
}

TEST(RecordingCheck, GamesOfOtherRunsHaveOtherDigests) {
  const support::WorldRecording recording = winningRecording("ANN");
  const CheckedRecording ann = checkRecording(recording.text, ReplayLimits{});
  const CheckedRecording bob = checkRecording(support::renamed(recording, "BOB"), ReplayLimits{});
  ASSERT_EQ(ann.games.size(), 1u);
  ASSERT_EQ(bob.games.size(), 1u);
  // The keys differ in the typed name alone, and that is enough for another digest.
  EXPECT_NE(ann.games[0].digest, bob.games[0].digest);
  EXPECT_EQ(ann.games[0].digest.size(), 64u);
}

TEST(RecordingCheck, NamesComeInUtf8FromTheCodePage) {
  // Alt-130 on the keypad types code 130 (e with an acute accent).
  const support::WorldRecording recording = winningRecording("ANN");
  // The last N of the name is replaced by the keypad code, so the name stays three characters long
  // but takes four bytes: A, N, and C3 A9 for the accented letter.
  const std::string edited =
      support::replacedOnce(recording.text, "type ANN\n", "type AN\nkey Alt-130\n");
  const CheckedRecording checked = checkRecording(edited, ReplayLimits{});
  ASSERT_EQ(checked.games.size(), 1u) << checked.refusal;
  EXPECT_EQ(checked.games[0].name, "AN\xc3\xa9");
}

// A recording, the limits it is checked under and the reason expected. Cases that test no limit
// leave the limits at their defaults.
struct Refusal {
  const char* name;
  std::string recording;
  ReplayLimits limits;
  const char* why;  // what the one line holds; with a ^, how it starts
};

// With 0 ms no replay can be quick enough, so the limit is met whatever the speed of the machine.
ReplayLimits withWallTime(int ms) {
  ReplayLimits limits;
  limits.maxWallTime = std::chrono::milliseconds(ms);
  return limits;
}

std::vector<Refusal> refusals() {
  const std::string heading = std::string(kRecordingHeading) + "a test\n";
  const std::string game = winningRecording("ANN").text;
  // The keys that lead up to the question for the name. NoGameFinished answers that question and
  // ends there, so no closing screen is reached.
  const std::string opening = heading + "key Enter\nkey Space\ntype n\nkey Enter\n";
  ReplayLimits fewKeys;
  // Each limit below is set so low that its own case runs into it, while the other limits keep
  // their defaults.
  fewKeys.maxKeys = 10;
  ReplayLimits smallText;
  smallText.maxBytes = 1024;
  ReplayLimits shortTime;
  shortTime.maxProgramMinutes = 1;
  // NulByte gives the length 9 with its literal, because a string made from the bare literal would
  // end at the NUL and lose the rest of the line.
  return {
      {"Empty", "", {}, "no recording"},
      {"NoHeading", "key Enter\n", {}, "no recording"},
      {"NotUtf8", heading + "type \xff\n", {}, "not UTF-8"},
      {"NulByte", heading + std::string("type a\0b\n", 9), {}, "not UTF-8"},
      {"FaultyLine", heading + "key Enter\nkey NoSuchKey\n", {}, "^line 3: "},
      {"ScreenDump", heading + "screen dump.txt\n", {}, "^line 2: a recording asks for no screen"},
      {"NoGameFinished", opening + "type ANN\nkey Enter\n", {}, "finishes no game"},
      {"TooLarge", game, smallText, "larger than 1 KiB"},
      {"TooManyKeys", game, fewKeys, "more than 10 keys"},
      {"TooMuchProgramTime", opening + "@120000 key Enter\n", shortTime, "past 1 minutes"},
      {"TooMuchWallTime", game, withWallTime(0), "longer than 0 ms"},
  };
}

class RefusedRecording : public testing::TestWithParam<Refusal> {};

TEST_P(RefusedRecording, IsRefusedWithOneLineThatSaysWhy) {
  const CheckedRecording checked = checkRecording(GetParam().recording, GetParam().limits);
  EXPECT_TRUE(checked.games.empty());
  const std::string why = GetParam().why;
  // A leading ^ is cut off and the rest must begin the refusal; without it the words may stand
  // anywhere in the line.
  EXPECT_TRUE(why.starts_with("^") ? checked.refusal.starts_with(why.substr(1))
                                   : checked.refusal.find(why) != std::string::npos)
      << checked.refusal;
  EXPECT_EQ(checked.refusal.find('\n'), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Faults, RefusedRecording, testing::ValuesIn(refusals()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StorableText, IsUtf8WithoutNul) {
  // One character each of two, three and four bytes, after plain ASCII.
  EXPECT_TRUE(isStorableText("plain \xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"));
  // In order: an overlong form of the slash, a surrogate (U+D800), a value past U+10FFFF, a
  // sequence cut off after two of its three bytes, a NUL, and a continuation byte with no lead
  // byte. The NUL case gives its length, or the string would hold just the "a".
  for (const std::string& bad :
       {std::string("\xc0\xaf"), std::string("\xed\xa0\x80"), std::string("\xf4\x90\x80\x80"),
        std::string("\xe2\x82"), std::string("a\0", 2), std::string("\x80")}) {
    EXPECT_FALSE(isStorableText(bad)) << testing::PrintToString(bad);
  }
}

}  // namespace
}  // namespace vorpax
