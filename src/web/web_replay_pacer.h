#pragma once
// A recording played back in the page, for watching, as --replay plays one
// natively (launch/replay_pacer.h): its keys are delivered at their program
// times, as the headless driver delivers them, while program time keeps in
// step with the page's clock at 1, 2, 4 or 8 times the recording's pace. The
// player's keys never reach the program: the page turns Space, + and - and
// its buttons into controls, which pause the replay and go on, or set its
// speed. Once the recording is over, the replay ends when the program next
// waits for a key; the page keeps its last screen.
//
// The pacer waits on the page (the worker has no other thread to wake it),
// through a world that keeps the blink and the canvas's size drawn meanwhile;
// tests give it a clock that never sleeps.

#include <chrono>
#include <functional>
#include <vector>

#include "headless/headless.h"
#include "web/web_page.h"

namespace vorpax {

// The exit code of a replay that came to the end of its recording.
inline constexpr int kExitReplayOver = 0;

// How often, in the page's time, the pacer tells the page where the replay stands.
inline constexpr std::chrono::milliseconds kReplayProgressInterval{250};

struct ReplayWorld {
  std::function<WebTime()> now;
  // Blocks until the page signals or the time comes, drawing the blink and a
  // new canvas size meanwhile.
  std::function<void(WebTime)> waitUntil;
  // The page's events since the last call, oldest first: the controls among
  // them are the pacer's.
  std::function<std::vector<PageEvent>()> takeEvents;
  std::function<void(const ReplayProgress&)> show;
};

class WebReplayPacer final : public Pacer {
 public:
  // Program time 0 is the world's now at construction; `endTicks` is the
  // recording's last program time, for the page to show.
  WebReplayPacer(ScriptedPacer& script, ReplayWorld world, ProgramTicks endTicks);

  PaceDecision reachTime(ProgramTicks now) override;
  ProgramTicks idle(ProgramTicks now, IdleKind kind) override;

  int speed() const { return speed_; }
  bool paused() const { return paused_; }

 private:
  // Waits until the page's clock reaches program time t, telling the page
  // where the replay stands meanwhile.
  void sleepUntilProgramTime(ProgramTicks t);
  // Acts on the page's controls; while paused, waits there for the next.
  void takeControls(ProgramTicks shown);
  void control(const PageEvent& event, WebTime now);
  // The program time that the page's time `now` shows at the speed so far;
  // from here on it shows at `now` (before a new speed, at a pause).
  void anchor(WebTime now);
  ProgramTicks programTimeAt(WebTime now) const;
  WebTime realTimeOf(ProgramTicks t) const;
  // Tells the page where the replay stands: now when `changed`, else once an
  // interval has passed since the last time.
  void show(ProgramTicks ticks, WebTime now, bool changed);

  ScriptedPacer& script_;
  ReplayWorld world_;
  ProgramTicks endTicks_;
  WebTime start_;
  WebTime anchorReal_;
  ProgramTicks anchorTicks_ = 0;
  int speed_ = 1;
  bool paused_ = false;
  std::int64_t lastPresentFrame_ = -1;
  WebTime shownAt_{};
  bool shownOnce_ = false;
};

}  // namespace vorpax
