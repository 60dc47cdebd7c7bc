#pragma once
// A recording played back live, for watching: its keys are delivered at their
// program times, as the headless driver delivers them, while program time is
// kept in step with real time as in a game, at 1, 2, 4 or 8 times its pace.
// The player's keys do not reach the program: Space pauses the replay and goes
// on, + and - make it faster and slower, Ctrl-C (or Ctrl-Break) ends it. Once
// the recording is over, any other key ends it where it is; when the program
// next waits for a key with no event left, the replay stops there and its last
// screen stays until the player presses a key.
//
// It paces the program by its changes, as the live pacer can: it does not sleep
// at a deadline unless further ahead of real time than kRunAhead, asks for a
// present at the first one of each frame of program time, and otherwise
// sleeps only for what the player can see or hear (through PacedDisplay and
// PacedSpeaker) and for the recording's keys that come while the program
// waits for one.

#include <chrono>
#include <functional>
#include <optional>

#include "headless/headless.h"
#include "live/key_inbox.h"
#include "live/live_pacer.h"
#include "live/paced_output.h"
#include "live/run_stop.h"

namespace vorpax {

// The exit code of a replay that was watched to its end or ended by the player.
inline constexpr int kExitReplayEnded = 0;

class ReplayPacer final : public Pacer, public OutputPace {
 public:
  // `playersKeys` are the keys the player types meanwhile, watched for Ctrl-C;
  // `stop` ends the replay from outside (a closed window).
  ReplayPacer(ScriptedPacer& script, KeyInbox& playersKeys, const RunStop& stop);

  PaceDecision reachTime(ProgramTicks now) override;
  ProgramTicks idle(ProgramTicks now, IdleKind kind) override;
  void awaitShow() override;
  void awaitSound(ProgramTicks at) override;
  void awaitSoundStart(ProgramTicks at) override;

  // How many times the recording's pace it plays at: 1, 2, 4 or 8.
  int speed() const { return speed_; }
  bool paused() const { return paused_; }

 private:
  using Clock = std::chrono::steady_clock;

  // Sleeps until real time reaches program time t; throws RunStopped when the
  // player ends the replay meanwhile.
  void sleepUntilProgramTime(ProgramTicks t);
  // Sleeps until real time reaches what `until` says (asked again after each
  // of the player's keys); throws RunStopped as sleepUntilProgramTime does.
  void sleepUntil(const std::function<Clock::time_point()>& until);
  // Acts on the keys the player typed: pauses (and waits there until Space
  // again), changes the speed, or ends the replay.
  void takePlayersKeys();
  // The program time that real time `now` shows, at the speed so far; from
  // here on it shows at `now` (before a new speed, at a pause and its end).
  void anchor(Clock::time_point now);
  ProgramTicks programTimeAt(Clock::time_point now) const;
  Clock::time_point realTimeOf(ProgramTicks t) const;

  ScriptedPacer& script_;
  KeyInbox& playersKeys_;
  const RunStop& stop_;
  Clock::time_point start_;
  Clock::time_point anchorReal_;
  ProgramTicks anchorTicks_ = 0;
  int speed_ = 1;
  bool paused_ = false;
  ProgramTicks lastCall_ = 0;                   // the program time of the last deadline or wait
  std::uint64_t lastFrame_ = kNever;            // the frame of program time last presented
  std::optional<Clock::time_point> lastShown_;  // when the last change was shown
};

}  // namespace vorpax
