#include "launch/replay_pacer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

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

}  // namespace
}  // namespace vorpax
