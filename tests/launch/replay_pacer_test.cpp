#include "launch/replay_pacer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "live/paced_output.h"
#include "pc/pc_keys.h"
#include "platform/system.h"

namespace vorpax {
namespace {

struct KeptKeys final : KeySink {
  void keyDown(const KeyEvent& key) override { keys.push_back(key); }
  std::vector<KeyEvent> keys;
};

// While the recording has keys to come, the player's keys do not end the
// replay (Ctrl-C does); once it is over, any key ends it where it is, also
// when the game plays on after the last key (a game that was killed).
TEST(ReplayPacer, OnceTheRecordingIsOverAnyKeyEndsTheReplay) {
  KeptKeys program;
  ScriptedPacer script(program);
  script.pressAt(10, *asciiKey(U'y'));
  script.pressAt(20, *asciiKey(U'n'));
  KeyInbox players;
  RunStop stop;
  ReplayPacer pacer(script, players, stop);

  pacer.reachTime(10);
  ASSERT_EQ(program.keys.size(), 1u);
  players.keyDown(*asciiKey(U'a'));
  EXPECT_NO_THROW(pacer.reachTime(15)) << "a key ended the replay before the recording was over";

  pacer.reachTime(20);
  ASSERT_TRUE(script.exhausted());
  EXPECT_NO_THROW(pacer.reachTime(25)) << "nothing pressed: the game plays on";
  players.keyDown(*asciiKey(U'a'));
  try {
    pacer.reachTime(30);
    ADD_FAILURE() << "a key after the recording's end did not end the replay";
  } catch (const RunStopped& stopped) {
    EXPECT_EQ(stopped.exitCode, kExitReplayEnded);
  }
}

TEST(ReplayPacer, CtrlCEndsTheReplayBeforeTheRecordingIsOver) {
  KeptKeys program;
  ScriptedPacer script(program);
  script.pressAt(1000, *asciiKey(U'y'));
  KeyInbox players;
  RunStop stop;
  ReplayPacer pacer(script, players, stop);
  players.keyDown(*withCtrl(*asciiKey(U'C')));
  EXPECT_THROW(pacer.reachTime(5), RunStopped);
  EXPECT_TRUE(program.keys.empty());
}

// + and - double and halve the pace, from 1 to 8 times the recording's.
TEST(ReplayPacer, PlusAndMinusStepThePaceFromOneToEight) {
  KeptKeys program;
  ScriptedPacer script(program);
  script.pressAt(1'000'000, *asciiKey(U'y'));
  KeyInbox players;
  RunStop stop;
  ReplayPacer pacer(script, players, stop);
  struct Step {
    char32_t key;
    int speed;
  };
  const Step steps[] = {{U'+', 2}, {U'+', 4}, {U'+', 8}, {U'+', 8}, {U'-', 4},
                        {U'-', 2}, {U'-', 1}, {U'-', 1}, {U'+', 2}};
  ProgramTicks now = 0;
  for (const Step& step : steps) {
    players.keyDown(*asciiKey(step.key));
    pacer.reachTime(now += 10);
    EXPECT_EQ(pacer.speed(), step.speed) << static_cast<char>(step.key);
  }
  EXPECT_TRUE(program.keys.empty());
}

// Space holds the replay where it is until Space again; Ctrl-C ends it even then.
TEST(ReplayPacer, SpacePausesUntilSpaceAgain) {
  KeptKeys program;
  ScriptedPacer script(program);
  script.pressAt(1'000'000, *asciiKey(U'y'));
  KeyInbox players;
  RunStop stop;
  ReplayPacer pacer(script, players, stop);
  players.keyDown(*asciiKey(U' '));
  std::atomic<bool> returned{false};
  std::thread replay([&] {
    pacer.reachTime(10);
    returned = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(returned) << "the replay went on while paused";
  players.keyDown(*asciiKey(U' '));
  replay.join();
  EXPECT_TRUE(returned);
  EXPECT_FALSE(pacer.paused());

  players.keyDown(*asciiKey(U' '));
  std::thread ended([&] { EXPECT_THROW(pacer.reachTime(20), RunStopped); });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  players.keyDown(*withCtrl(*asciiKey(U'C')));
  ended.join();
}

// Paced by changes: a present is asked for at the first deadline of each
// 1/60 s frame of program time, however fast the deadlines come in real time.
TEST(ReplayPacer, AsksForAPresentAtTheFirstDeadlineOfEachFrame) {
  KeptKeys program;
  ScriptedPacer script(program);
  script.pressAt(1'000'000, *asciiKey(U'y'));
  KeyInbox players;
  RunStop stop;
  ReplayPacer pacer(script, players, stop);
  const ProgramTicks deadlines[] = {0,
                                    100,
                                    kFrameTicks - 1,
                                    kFrameTicks,
                                    kFrameTicks + 5,
                                    3 * kFrameTicks + 7,
                                    3 * kFrameTicks + 8};
  std::vector<bool> presents;
  for (ProgramTicks now : deadlines)
    presents.push_back(pacer.reachTime(now).present);
  EXPECT_EQ(presents, (std::vector<bool>{true, false, false, true, false, true, false}));
}

// An hour of program time ahead of real time, the program's thread sleeps at
// a deadline (further ahead than kRunAhead) and to show a change made there
// (reached through a wait for the recording's next key), until the player's
// Ctrl-C ends the sleep, and the replay.
TEST(ReplayPacer, SleepsFarAheadOfRealTimeUntilThePlayerEndsIt) {
  const ProgramTicks hour = ticksOfDuration(std::chrono::hours(1));
  for (bool atDeadline : {true, false}) {
    SCOPED_TRACE(atDeadline ? "at a deadline" : "to show a change");
    KeptKeys program;
    ScriptedPacer script(program);
    script.pressWhenIdle(*asciiKey(U'y'));
    script.pressAt(2 * hour, *asciiKey(U'n'));
    KeyInbox players;
    RunStop stop;
    ReplayPacer pacer(script, players, stop);
    if (!atDeadline) {
      EXPECT_EQ(pacer.idle(hour, IdleKind::WaitKey), hour);
      EXPECT_EQ(program.keys.size(), 1u) << "the recording's key, at once";
    }
    std::atomic<bool> ended{false};
    std::thread sleeping([&] {
      EXPECT_THROW(atDeadline ? static_cast<void>(pacer.reachTime(hour)) : pacer.awaitShow(),
                   RunStopped);
      ended = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(ended) << "went on an hour ahead of real time";
    players.keyDown(*withCtrl(*asciiKey(U'C')));
    sleeping.join();
    EXPECT_TRUE(ended);
  }
}

}  // namespace
}  // namespace vorpax
