#include "live/live_pacer.h"

#include <gtest/gtest.h>

#include <vector>

namespace vorpax {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

// A world whose clock moves only when the pacer sleeps or waits, or when the
// test says the program spent time working.
struct FakeWorld {
  PacerTime clock{std::chrono::seconds(1000)};
  std::vector<PacerTime> sleeps;
  std::vector<nanoseconds> waits;
  // Key waits that time out before one ends with a key, and after how long it comes.
  int emptyWaits = 0;
  nanoseconds keyAfter{0};

  PacerWorld world() {
    PacerWorld w;
    w.now = [this] { return clock; };
    w.sleepUntil = [this](PacerTime t) {
      sleeps.push_back(t);
      if (t > clock) clock = t;
    };
    w.waitForKey = [this](nanoseconds timeout) {
      waits.push_back(timeout);
      if (emptyWaits > 0) {
        --emptyWaits;
        clock += timeout;
        return false;
      }
      clock += std::min(timeout, keyAfter);
      return true;
    };
    return w;
  }
};

class LivePacerTest : public ::testing::Test {
 protected:
  FakeWorld fake;
  PacerTime start = fake.clock;
  LivePacer pacer{fake.world()};
};

TEST(PacerTicks, RealTimeAndTicksConvertExactly) {
  EXPECT_EQ(ticksOfDuration(std::chrono::seconds(1)), kTimerHz);
  EXPECT_EQ(durationOfTicks(kTimerHz), std::chrono::seconds(1));
  EXPECT_EQ(ticksOfDuration(nanoseconds(-5)), 0u);
  // A year of play neither overflows nor drifts.
  const std::chrono::hours year(24 * 365);
  EXPECT_EQ(ticksOfDuration(year), kTimerHz * 3600 * 24 * 365);
  EXPECT_EQ(durationOfTicks(kTimerHz * 3600 * 24 * 365), year);
  // Sleeping for the duration of any tick count reaches that tick, never one short.
  for (ProgramTicks t : {ProgramTicks{1}, ProgramTicks{3200}, ProgramTicks{9943}, kTimerHz - 1}) {
    EXPECT_EQ(ticksOfDuration(durationOfTicks(t)), t) << t;
  }
}

TEST_F(LivePacerTest, ProgramAheadOfRealTimeSleepsUntilTheyMatch) {
  const ProgramTicks now = ticksFromMilliseconds(100);
  fake.clock += milliseconds(30);  // the program computed 100 ms of steps in 30 ms
  const PaceDecision decision = pacer.reachTime(now);
  ASSERT_EQ(fake.sleeps.size(), 1u);
  EXPECT_EQ(fake.sleeps[0], start + durationOfTicks(now));
  EXPECT_EQ(decision.nextDeadline, now + kPaceInterval);
}

TEST_F(LivePacerTest, ProgramBehindRealTimeNeverSleeps) {
  fake.clock += milliseconds(200);
  pacer.reachTime(ticksFromMilliseconds(150));
  pacer.reachTime(ticksFromMilliseconds(200));
  EXPECT_TRUE(fake.sleeps.empty());
}

// A second of program run at full speed: real time follows program time, and
// the screen is asked for at most 60 times.
TEST_F(LivePacerTest, AsksForAPresentAtMostSixtyTimesASecond) {
  int presents = 0;
  ProgramTicks now = 0;
  while (now < kTimerHz) {
    const PaceDecision decision = pacer.reachTime(now);
    if (decision.present) ++presents;
    ASSERT_GT(decision.nextDeadline, now);
    now = decision.nextDeadline;
  }
  EXPECT_LE(presents, 60);
  EXPECT_GE(presents, 55);
  EXPECT_EQ(fake.clock, start + durationOfTicks(now - kPaceInterval));
}

TEST_F(LivePacerTest, PollWaitsAFrameForAKeyThenReturnsRealTime) {
  fake.emptyWaits = 1;
  const ProgramTicks after = pacer.idle(0, IdleKind::Poll);
  ASSERT_EQ(fake.waits.size(), 1u);
  EXPECT_EQ(fake.waits[0], kPollWait);
  EXPECT_EQ(after, ticksOfDuration(kPollWait));
}

TEST_F(LivePacerTest, KeyWaitBlocksUntilAKeyComesAndProgramTimeJumpsToIt) {
  for (IdleKind kind : {IdleKind::WaitKey, IdleKind::LineInput}) {
    FakeWorld world;
    LivePacer waiting(world.world());
    world.emptyWaits = 2;  // long waits that ended without a key
    world.keyAfter = milliseconds(1500);
    const ProgramTicks after = waiting.idle(ticksFromMilliseconds(10), kind);
    EXPECT_EQ(world.waits.size(), 3u);
    EXPECT_GE(world.waits[0], std::chrono::seconds(60)) << "a key wait needs no frequent wake-up";
    EXPECT_EQ(after, ticksOfDuration(world.clock - PacerTime{std::chrono::seconds(1000)}));
  }
}

TEST_F(LivePacerTest, IdleNeverTurnsProgramTimeBack) {
  const ProgramTicks ahead = ticksFromMilliseconds(500);
  EXPECT_EQ(pacer.idle(ahead, IdleKind::Poll), ahead);
}

// The console presents right before it idles; the next pace does not ask again at once.
TEST_F(LivePacerTest, IdleCountsAsAPresent) {
  pacer.idle(0, IdleKind::Poll);
  const ProgramTicks now = ticksOfDuration(fake.clock - start);
  EXPECT_FALSE(pacer.reachTime(now).present);
  fake.clock += kPresentInterval;
  EXPECT_TRUE(pacer.reachTime(now + ticksOfDuration(kPresentInterval)).present);
}

}  // namespace
}  // namespace vorpax
