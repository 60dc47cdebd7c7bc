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

TEST(ExportTimeline, ShowsTheProgramTimeOfEachMomentOfItsClock) {
  ExportTimeline timeline;
  addWait(timeline, {3 * kSecond, 13 * kSecond});   // 8 s cut, at 5 s on the export's clock
  addWait(timeline, {20 * kSecond, 23 * kSecond});  // 1 s cut, at 14 s
  struct Case {
    ProgramTicks shown;
    ProgramTicks program;
  };
  const std::vector<Case> cases = {
      {0, 0},
      {4 * kSecond, 4 * kSecond},            // within the first wait's kept part
      {5 * kSecond - 1, 5 * kSecond - 1},    // its last tick
      {5 * kSecond, 13 * kSecond},           // the cut: the wait's end
      {5 * kSecond + 7, 13 * kSecond + 7},   // on after it
      {14 * kSecond - 1, 22 * kSecond - 1},  // the second wait's kept part
      {14 * kSecond, 23 * kSecond},          // its cut
      {21 * kSecond, 30 * kSecond},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(programTimeAt(timeline, c.shown), c.program);
  }
}

TEST(ExportTimeline, EachMomentOfItsClockShowsAProgramTimeThatFallsOnIt) {
  ExportTimeline timeline;
  addWait(timeline, {kSecond + 5, 4 * kSecond + 11});
  addWait(timeline, {4 * kSecond + 11, 9 * kSecond + 3});  // right after the first
  addWait(timeline, {10 * kSecond, 17 * kSecond + 1});
  ProgramTicks previous = 0;
  for (ProgramTicks e = 0; e < 12 * kSecond; e += kSecond / 13 + 1) {
    const ProgramTicks program = programTimeAt(timeline, e);
    EXPECT_EQ(exportTime(timeline, program), e) << e;
    EXPECT_GE(program, previous) << e;
    previous = program;
  }
  EXPECT_EQ(programTimeAt(ExportTimeline{}, 123'456), 123'456u);
}

}  // namespace
}  // namespace vorpax
