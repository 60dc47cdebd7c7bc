#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "headless/headless.h"
#include "headless/key_script.h"

namespace vorpax {
namespace {

// Everything the pacer delivers, in order: "a" for a key typing a, "[file]" for a dump.
struct Deliveries final : KeySink {
  void keyDown(const KeyEvent& event) override { log.push_back(std::string(1, event.character)); }
  std::vector<std::string> log;
};

struct PacerTest : ::testing::Test {
  void load(const char* script) {
    for (const ScriptEvent& event : parseKeyScript(script))
      pacer.push(event);
  }
  std::vector<std::string> taken() { return std::exchange(sink.log, {}); }

  Deliveries sink;
  ScriptedPacer pacer{sink,
                      [this](const std::string& file) { sink.log.push_back("[" + file + "]"); }};
};

using Log = std::vector<std::string>;
constexpr ProgramTicks ms(std::uint64_t n) {
  return ticksFromMilliseconds(n);
}

TEST_F(PacerTest, RelativeTimesCountFromWhenThePreviousEventWasDelivered) {
  load("+5 type a\ntype b\n+100 type c\n@50 type d\n+7 type e");
  // The first relative time counts from the program's start.
  EXPECT_EQ(pacer.reachTime(ms(5) - 1).nextDeadline, ms(5));
  EXPECT_EQ(pacer.reachTime(ms(5)).nextDeadline, kNever);  // b waits for an idle
  EXPECT_EQ(taken(), Log{"a"});
  // b is delivered late, at 30 ms: c is due 100 ms after that, not after a.
  EXPECT_EQ(pacer.idle(ms(30), IdleKind::WaitKey), ms(30));
  EXPECT_EQ(taken(), Log{"b"});
  EXPECT_EQ(pacer.reachTime(ms(30)).nextDeadline, ms(130));
  EXPECT_TRUE(taken().empty());
  // Reaching c late (at 140 ms) also delivers d, whose time is past; e counts from there.
  EXPECT_EQ(pacer.reachTime(ms(140)).nextDeadline, ms(140) + ms(7));
  EXPECT_EQ(taken(), (Log{"c", "d"}));
  // Waiting jumps program time to e, and reaching that time delivers it.
  EXPECT_EQ(pacer.idle(ms(141), IdleKind::Poll), ms(147));
  EXPECT_TRUE(taken().empty());
  pacer.reachTime(ms(147));
  EXPECT_EQ(taken(), Log{"e"});
  EXPECT_TRUE(pacer.exhausted());
  EXPECT_THROW(pacer.idle(ms(147), IdleKind::Poll), KeysExhausted);
}

TEST_F(PacerTest, TheKeysOfALineComeTogetherInOrderAndTheNextLineWaitsForTheNextIdle) {
  load("type abc\ntype de\n+0 type f");
  EXPECT_EQ(pacer.idle(0, IdleKind::LineInput), 0u);
  EXPECT_EQ(taken(), (Log{"a", "b", "c"}));
  EXPECT_EQ(pacer.reachTime(ms(1)).nextDeadline, kNever);
  EXPECT_TRUE(taken().empty());
  pacer.idle(ms(2), IdleKind::WaitKey);
  // A relative time of 0 after an idle delivery is due at once: both lines are
  // there before the program reads.
  pacer.reachTime(ms(2));
  EXPECT_EQ(taken(), (Log{"d", "e", "f"}));
}

TEST_F(PacerTest, ScreenEventsDumpAtTheirTimeOrAtTheNextIdle) {
  load("screen one\ntype a\n@20 screen two\n+5 screen three\ntype b\nscreen four");
  // An untimed dump leaves the queue empty, so the same idle goes on to the key.
  EXPECT_EQ(pacer.idle(ms(1), IdleKind::WaitKey), ms(1));
  EXPECT_EQ(taken(), (Log{"[one]", "a"}));
  EXPECT_EQ(pacer.reachTime(ms(19)).nextDeadline, ms(20));
  EXPECT_EQ(pacer.reachTime(ms(21)).nextDeadline, ms(21) + ms(5));
  EXPECT_EQ(taken(), Log{"[two]"});
  // Waiting jumps to the timed dump; the program waits on, so b follows at the next idle.
  EXPECT_EQ(pacer.idle(ms(22), IdleKind::Poll), ms(21) + ms(5));
  pacer.reachTime(ms(26));
  EXPECT_EQ(taken(), Log{"[three]"});
  pacer.idle(ms(26), IdleKind::Poll);
  EXPECT_EQ(taken(), Log{"b"});
  // The last dump is written before the script is found exhausted.
  EXPECT_THROW(pacer.idle(ms(27), IdleKind::Poll), KeysExhausted);
  EXPECT_EQ(taken(), Log{"[four]"});
}

TEST_F(PacerTest, SingleKeysAndScriptEventsShareOneOrder) {
  pacer.pressAt(ms(10), characterKey(30, 'a'));
  load("+10 type b");
  pacer.pressWhenIdle(characterKey(46, 'c'));
  EXPECT_EQ(pacer.idle(0, IdleKind::WaitKey), ms(10));
  pacer.reachTime(ms(12));
  EXPECT_EQ(taken(), Log{"a"});
  EXPECT_EQ(pacer.idle(ms(12), IdleKind::WaitKey), ms(22));
  pacer.reachTime(ms(22));
  pacer.idle(ms(22), IdleKind::WaitKey);
  EXPECT_EQ(taken(), (Log{"b", "c"}));
}

TEST_F(PacerTest, AKeyAfterTheOneBeforeCountsFromItsDeliveryAlsoOnceTheScriptWasEmptied) {
  pacer.pressWhenIdle(characterKey(30, 'a'));
  pacer.pressAfter(ms(10), characterKey(48, 'b'));
  EXPECT_EQ(pacer.idle(ms(5), IdleKind::WaitKey), ms(5));
  EXPECT_EQ(taken(), Log{"a"});
  EXPECT_EQ(pacer.reachTime(ms(5)).nextDeadline, ms(5) + ms(10));
  pacer.reachTime(ms(16));
  EXPECT_EQ(taken(), Log{"b"});
  EXPECT_TRUE(pacer.exhausted());
  // Pushed once everything was delivered: from b's delivery on, and nothing old again.
  pacer.pressAfter(ms(4), characterKey(46, 'c'));
  load("type d");
  EXPECT_FALSE(pacer.exhausted());
  EXPECT_EQ(pacer.reachTime(ms(17)).nextDeadline, ms(16) + ms(4));
  pacer.reachTime(ms(20));
  pacer.idle(ms(21), IdleKind::WaitKey);
  EXPECT_EQ(taken(), (Log{"c", "d"}));
  EXPECT_EQ(pacer.keysDelivered(), 4u);
  EXPECT_TRUE(pacer.exhausted());
}

}  // namespace
}  // namespace vorpax
