// Long play in one run: hundreds of games of random keys through the whole
// program flow, with the score file checked after every game and the heap at the
// start of every game compared. The full soak (10 000 games) is build/vorpax_soak.

#include <gtest/gtest.h>

#include <string>

#include "console/program_control.h"
#include "support/soak.h"

namespace vorpax {
namespace {

using support::scoreFileProblem;

constexpr int kGames = 200;

TEST(ProgramFlowSoak, GamesOfRandomKeysEachReachThePlayAgainQuestionAndKeepTheScoreFileWhole) {
  support::SoakOptions options;
  options.games = kGames;
  options.seed = 7;
  const support::SoakReport report = support::runSoak(options);
  for (const std::string& failure : report.failures)
    ADD_FAILURE() << failure;
  EXPECT_EQ(report.games, kGames);
  EXPECT_EQ(report.askedPlayAgain + report.answeredAhead, kGames);
  EXPECT_EQ(report.scoreFilesWritten + report.scoreFilesKept, kGames);
  EXPECT_TRUE(report.handOverReported);
  EXPECT_EQ(report.exitCode, kExitFatal);
  // The soak went where it means to: the question answered before it was asked,
  // the player's line first (above 0) and last (0) and no file written (below 0),
  // refused answers.
  EXPECT_GT(report.answeredAhead, 0);
  EXPECT_GT(report.scoreFilesWritten - report.zeroScores, 0);
  EXPECT_GT(report.zeroScores, 0);
  EXPECT_GT(report.scoreFilesKept, 0);
  EXPECT_GT(report.refusedAnswers, 0);
}

TEST(ProgramFlowSoak, TheHeapAtTheStartOfAGameDoesNotGrow) {
  support::SoakOptions options;
  options.games = kGames;
  options.seed = 11;
  const support::SoakReport report = support::runSoak(options);
  ASSERT_TRUE(report.failures.empty()) << report.failures.front();
  EXPECT_LE(report.heapPeakSecondHalf.blocks, report.heapPeakFirstHalf.blocks)
      << report.heapPeakSecondHalf << " after " << report.heapPeakFirstHalf;
  EXPECT_LE(report.heapPeakSecondHalf.bytes, report.heapPeakFirstHalf.bytes)
      << report.heapPeakSecondHalf << " after " << report.heapPeakFirstHalf;
}

// The soak's reading of the score file, on the worked example and on damaged copies.
std::string annTable(const std::string& annLine, int annIndex) {
  std::string bytes;
  for (int i = 0; i < 10; ++i)
    bytes += i == annIndex ? annLine : std::string(",\x20\x30\x20\r\n");
  return bytes;
}

TEST(SoakScoreFile, ReadsTheTableOfOneGameAndNothingElse) {
  const std::string ann300 = annTable("\x41\x4E\x4E\x2C\x20\x33\x30\x30\x20\x0D\x0A", 0);
  ASSERT_EQ(ann300.size(), 65u);
  EXPECT_EQ(scoreFileProblem(ann300, "ANN", 300), "");
  EXPECT_EQ(scoreFileProblem(annTable("ANN, 0 \r\n", 9), "ANN", 0), "");
  EXPECT_EQ(scoreFileProblem(annTable("A,B, 300 \r\n", 0), "A,B", 300), "");  // a comma in the name
  EXPECT_EQ(scoreFileProblem(annTable(", 300 \r\n", 0), "", 300), "");

  const struct {
    std::string bytes;
    Single score;
  } damaged[] = {
      {"", 300},
      {ann300.substr(0, ann300.size() - 2), 300},  // the last line end lost
      {ann300 + ", 0 \r\n", 300},                  // an eleventh line
      {ann300 + "\x1A", 300},                      // an end-of-file mark
      {annTable("ANN, 300 \n", 0), 300},           // LF alone
      {annTable("ANN, 300\r\n", 0), 300},          // no blank after the number
      {annTable("ANN,300 \r\n", 0), 300},          // no sign place
      {annTable("ANN, 301 \r\n", 0), 300},         // another score
      {annTable("ANX, 300 \r\n", 0), 300},         // another name
      {annTable("ANN 300 \r\n", 0), 300},          // no comma
      {annTable("ANN, 300 \r\n", 9), 300},         // the player in the wrong place
      {annTable("ANN, 0 \r\n", 0), 0},             // a score of 0 ranks last
      {annTable("ANN, 3E2 \r\n", 0), 300},         // not the number format of 300
  };
  for (const auto& c : damaged)
    EXPECT_NE(scoreFileProblem(c.bytes, "ANN", c.score), "") << c.bytes;
}

}  // namespace
}  // namespace vorpax
