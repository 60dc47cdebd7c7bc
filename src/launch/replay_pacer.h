#pragma once
// A recording played back live, for watching: its keys are delivered at their
// program times, as the headless driver delivers them, while program time is
// kept in step with real time as in a game. The player's keys do not reach the
// program; Ctrl-C (or Ctrl-Break) ends the replay. At the end of the recording,
// when the program next waits for a key with no event left, the replay stops
// there and its last screen stays until the player presses a key.

#include <chrono>

#include "headless/headless.h"
#include "live/key_inbox.h"
#include "live/live_pacer.h"
#include "live/run_stop.h"

namespace vorpax {

// The exit code of a replay that was watched to its end or ended by the player.
inline constexpr int kExitReplayEnded = 0;

class ReplayPacer final : public Pacer {
 public:
  // `playersKeys` are the keys the player types meanwhile, watched for Ctrl-C;
  // `stop` ends the replay from outside (a closed window).
  ReplayPacer(ScriptedPacer& script, KeyInbox& playersKeys, const RunStop& stop);

  PaceDecision reachTime(ProgramTicks now) override;
  ProgramTicks idle(ProgramTicks now, IdleKind kind) override;

 private:
  // Sleeps until real time reaches program time t; throws RunStopped when the
  // player ends the replay meanwhile.
  void sleepUntilProgramTime(ProgramTicks t);
  void stopWhenAsked();

  ScriptedPacer& script_;
  KeyInbox& playersKeys_;
  const RunStop& stop_;
  std::chrono::steady_clock::time_point start_;
  std::int64_t lastPresentFrame_ = -1;
};

}  // namespace vorpax
