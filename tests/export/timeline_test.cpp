#include "export/timeline.h"

#include <gtest/gtest.h>

#include <vector>

namespace vorpax {
namespace {

constexpr ProgramTicks kSecond = kTimerHz;

TEST(ExportTimeline, EachWaitForAKeyLastsAtMostTheLimit) {
  ExportTimeline timeline;
  addWait(timeline, {1 * kSecond, 2 * kSecond});    // 1 s: kept whole
  addWait(timeline, {3 * kSecond, 13 * kSecond});   // 10 s: 8 s cut
  addWait(timeline, {20 * kSecond, 23 * kSecond});  // 3 s: 1 s cut
  struct Case {
    ProgramTicks program;
    ProgramTicks shown;
  };
  const std::vector<Case> cases = {
      {0, 0},
      {kSecond + kSecond / 2, kSecond + kSecond / 2},  // within the short wait
      {3 * kSecond, 3 * kSecond},                      // the long wait begins
      {5 * kSecond - 1, 5 * kSecond - 1},              // the last tick kept of it
      {5 * kSecond, 5 * kSecond},                      // the cut: on the end of the kept part
      {9 * kSecond, 5 * kSecond},
      {13 * kSecond, 5 * kSecond},  // the wait's end is the kept part's end
      {13 * kSecond + 7, 5 * kSecond + 7},
      {22 * kSecond, 14 * kSecond},      // the third wait's kept part
      {22 * kSecond + 1, 14 * kSecond},  // its cut
      {30 * kSecond, 21 * kSecond},      // both cuts before it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    EXPECT_EQ(exportTime(timeline, c.program), c.shown);
  }
  EXPECT_EQ(timeline.waits.size(), 2u);  // the short one needs no note
}

TEST(ExportTimeline, ProgramTimeNeverRunsBackwardsOnTheExportsClock) {
  ExportTimeline timeline;
  addWait(timeline, {kSecond, 4 * kSecond});
  addWait(timeline, {4 * kSecond, 9 * kSecond});  // a wait right after another
  ProgramTicks previous = 0;
  for (ProgramTicks t = 0; t < 12 * kSecond; t += kSecond / 7) {
    const ProgramTicks shown = exportTime(timeline, t);
    EXPECT_GE(shown, previous) << t;
    EXPECT_LE(shown, t);
    previous = shown;
  }
  EXPECT_EQ(exportTime(timeline, 9 * kSecond), 5 * kSecond);  // 2 s kept of each
}

TEST(ExportTimeline, WithoutWaitsTheClockIsProgramTime) {
  const ExportTimeline timeline;
  EXPECT_EQ(exportTime(timeline, 0), 0u);
  EXPECT_EQ(exportTime(timeline, 123'456'789), 123'456'789u);
}

}  // namespace
}  // namespace vorpax
