#include "live/live_pacer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <utility>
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
  // Holds as [begin, end) of real time; the program's waits while held end at `end`.
  std::vector<std::pair<PacerTime, PacerTime>> holds;
  int heldWaits = 0;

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
    w.waitWhileHeld = [this] {
      for (const auto& [begin, end] : holds) {
        if (clock >= begin && clock < end) {
          ++heldWaits;
          clock = end;
        }
      }
    };
    w.heldBefore = [this](PacerTime t) {
      nanoseconds total{0};
      for (const auto& [begin, end] : holds) {
        if (t > begin) total += std::min(t, end) - begin;
      }
      return total;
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

// A poll with no key rests until a key event: no wake-up a frame.
TEST_F(LivePacerTest, PollRestsUntilAKeyEventThenReturnsRealTime) {
  fake.keyAfter = milliseconds(2700);
  const ProgramTicks after = pacer.idle(0, IdleKind::Poll);
  ASSERT_EQ(fake.waits.size(), 1u) << "one wait, then the program polls again";
  EXPECT_GE(fake.waits[0], std::chrono::seconds(60));
  EXPECT_EQ(after, ticksOfDuration(milliseconds(2700)));
  // A wait that ends without a key (a trap press, or the long timeout) returns too.
  fake.emptyWaits = 1;
  const ProgramTicks later = pacer.idle(after, IdleKind::Poll);
  EXPECT_EQ(fake.waits.size(), 2u);
  EXPECT_EQ(later, ticksOfDuration(milliseconds(2700) + kPollWait));
}

// Held for five seconds in the middle of play: program time stands still, and
// afterwards the pace goes on as before, sleeping to keep in step, never
// running ahead to catch up on the time held.
TEST_F(LivePacerTest, HoldStopsProgramTimeAndPlayGoesOnAtItsPace) {
  ProgramTicks now = 0;
  auto runFor = [&](ProgramTicks ticks) {
    const ProgramTicks end = now + ticks;
    int presents = 0;
    const std::size_t sleepsBefore = fake.sleeps.size();
    while (now < end) {
      if (pacer.reachTime(now).present) ++presents;
      now += kPaceInterval;
    }
    return std::pair{presents, fake.sleeps.size() - sleepsBefore};
  };
  runFor(kTimerHz);
  const PacerTime holdBegins = fake.clock + milliseconds(3);
  fake.holds.push_back({holdBegins, holdBegins + std::chrono::seconds(5)});
  fake.clock = holdBegins;  // the terminal shrank while the program computed a step
  const ProgramTicks atHold = now;
  pacer.reachTime(now);
  EXPECT_EQ(fake.heldWaits, 1);
  // Blocked until the hold ended, then slept the rest of the step it was ahead by.
  EXPECT_EQ(fake.sleeps.back(), start + std::chrono::seconds(5) + durationOfTicks(now));
  EXPECT_GE(fake.clock, holdBegins + std::chrono::seconds(5));
  now += kPaceInterval;
  const auto [presents, sleeps] = runFor(kTimerHz);
  // A second of program time takes a second of real time after the hold.
  EXPECT_EQ(fake.clock, start + std::chrono::seconds(5) + durationOfTicks(now - kPaceInterval));
  EXPECT_GE(sleeps, 110u) << "raced to catch up on the time held";
  EXPECT_LE(presents, 60);
  EXPECT_EQ(fake.heldWaits, 1);
  EXPECT_GT(now, atHold);
}

// A hold during a wait for a key, polled or not: the key's program time leaves
// the time held out; a wait that begins while held waits for its end first.
TEST_F(LivePacerTest, TimeHeldIsLeftOutOfKeyWaits) {
  for (IdleKind kind : {IdleKind::Poll, IdleKind::WaitKey, IdleKind::LineInput}) {
    FakeWorld world;
    const PacerTime begin = world.clock;
    LivePacer waiting(world.world());
    world.holds.push_back({begin + std::chrono::seconds(1), begin + std::chrono::seconds(4)});
    world.keyAfter = std::chrono::seconds(10);
    EXPECT_EQ(waiting.idle(0, kind), ticksOfDuration(std::chrono::seconds(7)));
    EXPECT_EQ(world.heldWaits, 0);

    world.holds.push_back({world.clock, world.clock + std::chrono::seconds(2)});
    world.keyAfter = std::chrono::seconds(1);
    const ProgramTicks after = waiting.idle(ticksOfDuration(std::chrono::seconds(7)), kind);
    EXPECT_EQ(world.heldWaits, 1);
    EXPECT_EQ(after, ticksOfDuration(std::chrono::seconds(8)));
  }
}

// The hold the display sets and the pacer waits on, on real threads.
TEST(ProgramHold, WaitEndsWhenReleasedAndTheTimeHeldAddsUp) {
  ProgramHold hold;
  const PacerTime t0{std::chrono::seconds(50)};
  hold.waitWhileHeld();  // not held: returns at once
  hold.setHeld(true, t0);
  EXPECT_TRUE(hold.held());
  EXPECT_EQ(hold.heldBefore(t0 + milliseconds(300)), milliseconds(300));
  std::atomic<bool> released{false};
  std::thread program([&] {
    hold.waitWhileHeld();
    released.store(true);
  });
  hold.setHeld(true, t0 + milliseconds(100));  // already held: the hold began at t0
  EXPECT_FALSE(released.load());
  hold.setHeld(false, t0 + milliseconds(500));
  program.join();
  EXPECT_TRUE(released.load());
  EXPECT_FALSE(hold.held());
  hold.setHeld(true, t0 + std::chrono::seconds(2));
  hold.setHeld(false, t0 + std::chrono::seconds(3));
  EXPECT_EQ(hold.heldBefore(t0 + std::chrono::seconds(9)), milliseconds(1500));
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

// Keys reach the program only at the pacer's calls, at a program time that is
// the one the program is at: in its pace, the time it reached; after a wait,
// the time the wait ended, which the program goes on from.
TEST(LivePacerKeys, AreTakenAtTheProgramTimeOfTheCallThatHandsThemOver) {
  FakeWorld fake;
  std::vector<ProgramTicks> taken;
  PacerWorld world = fake.world();
  world.takeKeys = [&](ProgramTicks now) { taken.push_back(now); };
  LivePacer pacer{std::move(world)};

  pacer.reachTime(kPaceInterval);
  fake.keyAfter = milliseconds(250);
  const ProgramTicks afterWait = pacer.idle(kPaceInterval, IdleKind::WaitKey);
  pacer.reachTime(afterWait + kPaceInterval);
  EXPECT_EQ(afterWait, ticksOfDuration(durationOfTicks(kPaceInterval) + milliseconds(250)));
  EXPECT_EQ(taken,
            (std::vector<ProgramTicks>{kPaceInterval, afterWait, afterWait + kPaceInterval}));
}

}  // namespace
}  // namespace vorpax
