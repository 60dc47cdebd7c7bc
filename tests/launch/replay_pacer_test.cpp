#include "launch/replay_pacer.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace vorpax
