/*
 * Tests how pollKey, waitKey and nextKey take keys from the queue and how program time moves while
 * they do. Keys enter either directly through keyDown or from a script held by the pacer, which
 * delivers them at a set time or when a read finds the queue empty. No real time is involved: the
 * tests compare console.now with the scripted times, and trapCheck is what enters an armed
 * handler.
 */
#include "console/console.h"

#include <gtest/gtest.h>

#include <vector>

#include "headless/headless_platform.h"
#include "pc/key_codes.h"
#include "support/headless_console.h"

namespace vorpax {
namespace {

constexpr KeyEvent kF1 = functionKey(makeCode::kF1);
constexpr KeyEvent kLetterA = characterKey(30, 'a');
constexpr KeyEvent kLetterB = characterKey(48, 'b');
constexpr KeyEvent kEnter = characterKey(makeCode::kEnter, 13);

struct Reads : ::testing::Test, support::HeadlessConsole {
  // The handler returns instead of throwing, so the trap is armed again after each entry and
  // f1Entered can count later presses too.
  void armCountingF1() {
    armTrap(console.keyboard, TrapKey::F1, [this] { ++f1Entered; });
  }
  int f1Entered = 0;
};

// The two reads differ for keys without a character: pollKey returns a zero and the key's code,
// waitKey the zero alone. F1 gives {0, 59} when polled and {0} when waited for.
struct KeyStringCase {
  const char* name;
  KeyEvent event;
  Text polled;
  Text waited;
};

TEST_F(Reads, KeyStringsOfPollKeyAndWaitKey) {
  const std::vector<KeyStringCase> cases = {
      {"letter", kLetterA, "a", "a"},
      {"Enter", kEnter, "\r", "\r"},
      {"Escape", characterKey(makeCode::kEscape, 27), "\x1b", "\x1b"},
      {"Ctrl+A", characterKey(30, 1), "\x01", "\x01"},
      {"Alt+keypad 200", characterKey(0, 200), "\xC8", "\xC8"},
      {"F1", kF1, Text{'\0', 59}, Text(1, '\0')},
      {"Shift+F1", functionKey(makeCode::kF1, queueCode::kShiftF1), Text{'\0', 84}, Text(1, '\0')},
      {"cursor up", functionKey(makeCode::kUp), Text{'\0', 72}, Text(1, '\0')},
      {"cursor down", functionKey(makeCode::kDown), Text{'\0', 80}, Text(1, '\0')},
      {"grey cursor up", functionKey(makeCode::kUp, makeCode::kUp, true), Text{'\0', 72},
       Text(1, '\0')},
      {"Alt+A", functionKey(30), Text{'\0', 30}, Text(1, '\0')},
      {"Ctrl-Break", functionKey(70, 0), Text{'\0', '\0'}, Text(1, '\0')},
  };
  // The cases share one queue, so each read must use up its whole key. If waitKey left the 59 of
  // F1 behind, the poll of the next case would return that first.
  for (const KeyStringCase& c : cases) {
    SCOPED_TRACE(c.name);
    console.keyboard.keyDown(c.event);
    EXPECT_EQ(pollKey(console), c.polled);
    console.keyboard.keyDown(c.event);
    EXPECT_EQ(waitKey(console), c.waited);
  }
}

TEST_F(Reads, PollKeyOnAnEmptyQueueReturnsTheEmptyTextAndLetsTimePass) {
  const ProgramTicks later = ticksFromMilliseconds(1000);
  pacer.pressAt(later, kLetterA);
  // The poll that lets time pass still reports no key, even though the letter is queued by the
  // time it returns; the next poll gets it.
  EXPECT_EQ(pollKey(console), "");
  // A program that polls is waiting for a key: headless, time skips to it.
  EXPECT_EQ(console.now, later);
  EXPECT_EQ(pollKey(console), "a");
}

TEST_F(Reads, AnUntimedKeyArrivesOnlyWhenAReadFindsTheQueueEmpty) {
  console.keyboard.keyDown(kLetterB);
  pacer.pressWhenIdle(kLetterA);
  EXPECT_EQ(pollKey(console), "b");
  // The b was already queued, so this poll never went idle and the scripted letter is still
  // pending.
  EXPECT_FALSE(pacer.exhausted());
  EXPECT_EQ(pollKey(console), "");  // found the queue empty: the key is typed now
  EXPECT_EQ(pollKey(console), "a");
}

TEST_F(Reads, TimedKeysAreRecognisedWhenProgramTimeReachesThem) {
  armCountingF1();
  // F1 between the fifth and the sixth check, a letter exactly at the eighth.
  pacer.pressAt(5 * kTicksPerTrapCheck + 1, kF1);
  pacer.pressAt(8 * kTicksPerTrapCheck, kLetterA);
  // Each check advances time by kTicksPerTrapCheck. After five checks the time is one tick short
  // of F1, so the sixth collects it; the letter's time equals that of the eighth check, which
  // shows that the comparison includes the exact tick.
  for (int i = 1; i <= 5; ++i)
    trapCheck(console);
  EXPECT_EQ(f1Entered, 0);
  trapCheck(console);
  EXPECT_EQ(f1Entered, 1);  // at the very next check
  trapCheck(console);
  EXPECT_TRUE(keyQueueEmpty(console.keyboard));
  trapCheck(console);
  EXPECT_EQ(console.now, 8 * kTicksPerTrapCheck);
  EXPECT_FALSE(keyQueueEmpty(console.keyboard));
}

TEST_F(Reads, WaitKeyJumpsProgramTimeToTheNextTimedKey) {
  const ProgramTicks later = ticksFromMilliseconds(2500);
  pacer.pressAt(later, kLetterA);
  EXPECT_EQ(waitKey(console), "a");
  EXPECT_EQ(console.now, later);
  // With a key already waiting, no time passes.
  console.keyboard.keyDown(kLetterB);
  EXPECT_EQ(waitKey(console), "b");
  EXPECT_EQ(console.now, later);
}

TEST_F(Reads, ReadsPerformNoTrapCheck) {
  armCountingF1();
  pacer.pressAt(ticksFromMilliseconds(10), kF1);
  pacer.pressAt(ticksFromMilliseconds(20), kLetterA);
  pacer.pressWhenIdle(kF1);
  pacer.pressWhenIdle(kEnter);
  EXPECT_EQ(waitKey(console), "a");
  // An armed F1 does not end a wait, because its press goes to the trap and not to the queue. The
  // read goes on past the untimed F1 until Enter arrives.
  QueuedKey key = nextKey(console, IdleKind::LineInput);
  EXPECT_EQ(keyString(key), "\r");
  EXPECT_EQ(f1Entered, 0);
  trapCheck(console);
  EXPECT_EQ(f1Entered, 1);  // both presses before one check: one press
}

TEST_F(Reads, AWaitWithNoScriptedKeyLeftEndsTheRun) {
  EXPECT_THROW(waitKey(console), KeysExhausted);
  EXPECT_THROW(nextKey(console, IdleKind::LineInput), KeysExhausted);
  EXPECT_THROW(pollKey(console), KeysExhausted);  // polling for ever would never end
  // A key that is waiting is still read.
  console.keyboard.keyDown(kLetterA);
  EXPECT_EQ(waitKey(console), "a");
}

// Records how often the display had been presented whenever the program waits.
class ObservingPacer final : public Pacer {
 public:
  ObservingPacer(Pacer& inner, const CountingDisplay& display) : inner_(inner), display_(display) {}
  PaceDecision reachTime(ProgramTicks now) override { return inner_.reachTime(now); }
  ProgramTicks idle(ProgramTicks now, IdleKind kind) override {
    // Taken before the call is passed on, so the count shows what was on display when the wait
    // began, and is kept even if the inner pacer throws.
    presentsAtIdle.push_back(display_.presents);
    return inner_.idle(now, kind);
  }
  std::vector<std::uint64_t> presentsAtIdle;

 private:
  Pacer& inner_;
  const CountingDisplay& display_;
};

TEST(ReadsPresent, TheDisplayIsPresentedBeforeEveryWait) {
  // Each object below is built from the ones above it, so the order of these declarations matters.
  Keyboard keyboard;
  HeadlessPlatform headless{keyboard};
  ScriptedPacer& script = headless.pacer;
  ObservingPacer pacer{script, headless.display};
  Console console{headless.platform(pacer), keyboard};

  script.pressAt(ticksFromMilliseconds(100), kLetterA);
  script.pressWhenIdle(kLetterB);
  // Enter has a time but comes after b in the script, so the poll at 100 ms types b and the last
  // read is the one that waits for 200 ms.
  script.pressAt(ticksFromMilliseconds(200), kEnter);
  EXPECT_EQ(waitKey(console), "a");                                   // waits once, until 100 ms
  EXPECT_EQ(pollKey(console), "");                                    // polls once: b is typed
  EXPECT_EQ(keyString(nextKey(console, IdleKind::LineInput)), "b");   // no wait
  EXPECT_EQ(keyString(nextKey(console, IdleKind::LineInput)), "\r");  // waits
  // Four reads make three waits, since the third read finds b queued. A wait that began without a
  // new present would repeat a number, as in {1, 1, 2}.
  EXPECT_EQ(pacer.presentsAtIdle, (std::vector<std::uint64_t>{1, 2, 3}));
}

}  // namespace
}  // namespace vorpax
