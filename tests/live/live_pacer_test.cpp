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
  // How much later than asked a sleep ends, as a real one does.
  nanoseconds oversleep{0};

  PacerWorld world() {
    PacerWorld w;
    w.now = [this] { return clock; };
    w.sleepUntil = [this](PacerTime t) {
      sleeps.push_back(t);
      if (t > clock) clock = t + oversleep;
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

// Paced by changes: a second of play whose screen changes every 25 ms and
// whose speaker hears of a tone every 5 ms from 400 ms to 500 ms. The program
// computes faster than real time; the pacer sleeps for a change to show or a
// tone due, each until real time reaches it, and at a deadline only when
// further ahead than kRunAhead: never on the beat of its deadlines.
TEST_F(LivePacerTest, PacedByChangesSleepsOnlyToShowAChangeOrSoundATone) {
  pacer.paceByChanges();
  fake.emptyWaits = 1000;  // no key comes
  const ProgramTicks changeEvery = ticksFromMilliseconds(25);
  ProgramTicks now = 0;
  ProgramTicks nextChange = changeEvery;
  ProgramTicks nextTone = ticksFromMilliseconds(400);
  int deadlines = 0;
  int shown = 0;
  PacerTime lastShown{};
  while (now < kTimerHz) {
    // A tone the engine reports on its way to this deadline.
    for (; nextTone <= now && nextTone <= ticksFromMilliseconds(500);
         nextTone += ticksFromMilliseconds(5)) {
      const std::size_t before = fake.sleeps.size();
      pacer.awaitSound(nextTone);
      if (fake.sleeps.size() > before) {
        EXPECT_EQ(fake.clock, start + durationOfTicks(nextTone)) << "woken for the tone's time";
      }
      EXPECT_GE(ticksOfDuration(fake.clock - start) + kSoundLead, nextTone)
          << "a tone heard of too early for the speaker to place it";
    }
    const PaceDecision decision = pacer.reachTime(now);
    ++deadlines;
    if (decision.present && now >= nextChange) {
      pacer.awaitShow();
      // At its program time, or a frame after the change before.
      const PacerTime due = start + durationOfTicks(now);
      EXPECT_EQ(fake.clock, shown == 0 ? due : std::max(due, lastShown + kPresentInterval));
      lastShown = fake.clock;
      ++shown;
      nextChange += changeEvery;
    }
    ASSERT_GT(decision.nextDeadline, now);
    now = decision.nextDeadline;
    fake.clock += std::chrono::microseconds(20);  // the program's steps take a little time
  }
  EXPECT_GE(deadlines, 119);
  EXPECT_EQ(shown, 40);
  // One sleep a change, and one for each kSoundLead of the tones' tenth of a
  // second: far fewer than the deadlines' 120.
  const std::size_t toneSleeps = fake.sleeps.size() - static_cast<std::size_t>(shown);
  EXPECT_GE(toneSleeps, 6u);
  EXPECT_LE(toneSleeps, 13u);
  // And where a change is more than kRunAhead away, a wait at a deadline
  // (that a key would end): about one a change 25 ms away.
  EXPECT_GE(fake.waits.size(), 10u);
  EXPECT_LE(fake.waits.size(), 25u);
  EXPECT_LE(fake.sleeps.size() + fake.waits.size(), 70u) << "woken on the deadlines' beat";
}

// Changes come at every deadline: a present is asked for at the first
// deadline of each 1/60 s frame of program time, and one shown is never
// followed by the next within a frame of real time.
TEST_F(LivePacerTest, PacedByChangesShowsOneChangeAFrameAtMost) {
  pacer.paceByChanges();
  fake.emptyWaits = 1000;  // no key comes
  ProgramTicks now = 0;
  int presents = 0;
  std::vector<PacerTime> shownAt;
  while (now < 60 * kFrameTicks) {
    const PaceDecision decision = pacer.reachTime(now);
    if (decision.present) {
      ++presents;
      pacer.awaitShow();
      shownAt.push_back(fake.clock);
    }
    now = decision.nextDeadline;
  }
  EXPECT_LE(presents, 60);
  EXPECT_GE(presents, 55);
  for (std::size_t i = 1; i < shownAt.size(); ++i)
    EXPECT_GE(shownAt[i] - shownAt[i - 1], kPresentInterval) << i;
}

// Two seconds of a change in every frame, each sleep ending 300 us late: every
// change is still shown within that of its program time (and the 17 us a
// second by which 1/60 s outlasts a frame of whole timer ticks), and a run of
// sound that starts at the end is heard of as soon, so that the speaker places
// it where it belongs. Counted from the late wake-ups, the frames would have
// added the overshoots up to 36 ms behind real time.
TEST_F(LivePacerTest, PacedByChangesKeepsInStepThroughSleepsThatEndLate) {
  pacer.paceByChanges();
  fake.emptyWaits = 1000;  // no key comes
  fake.oversleep = std::chrono::microseconds(300);
  ProgramTicks now = 0;
  nanoseconds worst{0};
  while (now < 2 * kTimerHz) {
    const PaceDecision decision = pacer.reachTime(now);
    if (decision.present) {
      pacer.awaitShow();
      worst = std::max(worst, fake.clock - (start + durationOfTicks(now)));
    }
    now = decision.nextDeadline;
  }
  const nanoseconds bound = fake.oversleep + std::chrono::microseconds(40);
  EXPECT_LE(worst, bound);
  pacer.awaitSoundStart(now + kPaceInterval / 2);
  EXPECT_LE(fake.clock - (start + durationOfTicks(now + kPaceInterval / 2)), bound);
}

// Held while the program sleeps to show a change: the show waits for the hold's
// end, and the time held is left out of when the change is shown.
TEST_F(LivePacerTest, PacedByChangesLeavesTheTimeHeldOutOfAShow) {
  pacer.paceByChanges();
  const ProgramTicks now = ticksFromMilliseconds(300);
  fake.holds.push_back({start + milliseconds(100), start + milliseconds(2100)});
  fake.clock = start + milliseconds(100);
  pacer.reachTime(now);
  EXPECT_EQ(fake.heldWaits, 1);
  pacer.awaitShow();
  EXPECT_EQ(fake.clock, start + std::chrono::seconds(2) + durationOfTicks(now));
}

// Paced by changes, the keys are still taken at the deadlines and waits, each
// at the program time of its call, never in a sleep to show a change or sound
// a tone: a key typed during one waits for the next deadline, which is the
// program time a replay delivers it at. A deadline that waits for real time
// ends its wait when a key comes.
TEST(LivePacerKeys, PacedByChangesAreTakenOnlyAtDeadlinesAndWaits) {
  FakeWorld fake;
  std::vector<ProgramTicks> taken;
  PacerWorld world = fake.world();
  world.takeKeys = [&](ProgramTicks now) { taken.push_back(now); };
  LivePacer pacer{std::move(world)};
  pacer.paceByChanges();

  // 40 ms ahead, further than kRunAhead: the deadline waits, and a key that
  // comes 5 ms on ends the wait and is taken there, at the deadline's time.
  const ProgramTicks first = ticksFromMilliseconds(40);
  fake.keyAfter = milliseconds(5);
  pacer.reachTime(first);
  EXPECT_EQ(fake.clock, PacerTime{std::chrono::seconds(1000)} + milliseconds(5));
  EXPECT_EQ(taken, std::vector<ProgramTicks>{first});
  pacer.awaitShow();
  pacer.awaitSound(ticksFromMilliseconds(45));
  pacer.reachTime(first + kPaceInterval);
  fake.keyAfter = milliseconds(250);
  const ProgramTicks afterWait = pacer.idle(first + kPaceInterval, IdleKind::WaitKey);
  pacer.reachTime(afterWait + kPaceInterval);
  EXPECT_EQ(taken, (std::vector<ProgramTicks>{first, first + kPaceInterval, afterWait,
                                              afterWait + kPaceInterval}));
  // The wait began at the real time the show reached, the program ahead of it.
  EXPECT_EQ(afterWait, ticksOfDuration(durationOfTicks(first) + milliseconds(250)));
}

}  // namespace
}  // namespace vorpax
