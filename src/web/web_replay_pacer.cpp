/*
 * Ties program time to the page's clock by an anchor, a tick count and a real time that coincide,
 * and the speed since then. Both reachTime and idle sleep through sleepUntilProgramTime, which
 * takes the page's controls before each wait, so pauses and speed changes act there. In reachTime
 * the scripted pacer is consulted only after that wait.
 */
#include "web/web_replay_pacer.h"

#include <algorithm>

#include "live/live_pacer.h"
#include "platform/system.h"
#include "web/web_protocol.h"

namespace vorpax {

namespace {

// The speed a control asks for, as one the replay plays at: 1, 2, 4 or 8.
int speedOf(int value) {
  int speed = 1;
  // Rounds down to a power of two: 5 gives 4, 100 gives 8, and 0 or less gives 1.
  while (speed < kFastestReplay && speed * 2 <= value)
    speed *= 2;
  return speed;
}

}  // namespace

WebReplayPacer::WebReplayPacer(ScriptedPacer& script, ReplayWorld world, ProgramTicks endTicks)
    : script_(script),
      world_(std::move(world)),
      endTicks_(endTicks),
      start_(world_.now()),
      anchorReal_(start_) {}

void WebReplayPacer::anchor(WebTime now) {
  // Must come before anchorReal_ moves, as the elapsed time is counted from the old anchor.
  anchorTicks_ = programTimeAt(now);
  anchorReal_ = now;
}

ProgramTicks WebReplayPacer::programTimeAt(WebTime now) const {
  // Program time stands still while paused.
  if (paused_ || now <= anchorReal_) return anchorTicks_;
  return anchorTicks_ + ticksOfDuration((now - anchorReal_) * speed_);
}

WebTime WebReplayPacer::realTimeOf(ProgramTicks t) const {
  // A time at or before the anchor counts as already due, which also keeps the unsigned-style
  // difference from going below 0.
  const ProgramTicks since = t > anchorTicks_ ? t - anchorTicks_ : 0;
  return anchorReal_ +
         std::chrono::duration_cast<WebTime::duration>(durationOfTicks(since) / speed_);
}

void WebReplayPacer::show(ProgramTicks ticks, WebTime now, bool changed) {
  if (!changed && shownOnce_ && now - shownAt_ < kReplayProgressInterval) return;
  world_.show(ReplayProgress{ticks, endTicks_, paused_, speed_});
  shownAt_ = now;
  shownOnce_ = true;
}

void WebReplayPacer::control(const PageEvent& event, WebTime now) {
  if (event.kind == PageEvent::Kind::ReplayPause) {
    const bool pause = event.value != 0;
    // A repeated "go on" would otherwise move anchorReal_ without counting the ticks played since,
    // setting program time back.
    if (pause == paused_) return;
    if (pause) {
      anchor(now);
    } else {
      anchorReal_ = now;  // program time goes on from where it stood
    }
    paused_ = pause;
  } else if (event.kind == PageEvent::Kind::ReplaySpeed) {
    // The stretch already played is counted at the old speed: 2 s at speed 1 stay 2 s after a
    // change to 4.
    anchor(now);
    speed_ = speedOf(event.value);
  }
}

void WebReplayPacer::takeControls(ProgramTicks shown) {
  for (;;) {
    const WebTime now = world_.now();
    bool controlled = false;
    for (const PageEvent& event : world_.takeEvents()) {
      if (event.kind != PageEvent::Kind::ReplayPause && event.kind != PageEvent::Kind::ReplaySpeed)
        continue;  // the player's keys and the focus are no replay's
      control(event, now);
      controlled = true;
    }
    // Capped at the time being waited for, since the clock may have run past it.
    if (controlled) show(std::min(programTimeAt(now), shown), now, true);
    if (!paused_) return;
    // The hour is only an upper bound; a signal from the page ends the wait sooner and the loop
    // looks for controls again.
    world_.waitUntil(now + std::chrono::hours(1));
  }
}

void WebReplayPacer::sleepUntilProgramTime(ProgramTicks t) {
  for (;;) {
    takeControls(t);
    const WebTime now = world_.now();
    show(std::min(programTimeAt(now), t), now, false);
    // Worked out anew on each pass, because a control may have moved the anchor or the speed.
    const WebTime until = realTimeOf(t);
    if (now >= until) return;
    world_.waitUntil(std::min(until, shownAt_ + kReplayProgressInterval));
  }
}

PaceDecision WebReplayPacer::reachTime(ProgramTicks now) {
  sleepUntilProgramTime(now);
  PaceDecision decision = script_.reachTime(now);
  // Brings the program back within kPaceInterval even when the script has nothing due so soon.
  decision.nextDeadline = std::min(decision.nextDeadline, now + kPaceInterval);
  const std::int64_t frame = (world_.now() - start_) / kPresentInterval;
  if (frame != lastPresentFrame_) {
    decision.present = true;
    lastPresentFrame_ = frame;
  }
  return decision;
}

ProgramTicks WebReplayPacer::idle(ProgramTicks now, IdleKind kind) {
  // The recording is over: nothing more will come for the program to wait for.
  if (script_.exhausted()) {
    show(now, world_.now(), true);
    throw RunStopped{kExitReplayOver};
  }
  const ProgramTicks next = script_.nextDeadline();
  if (next != kNever) sleepUntilProgramTime(std::max(now, next));
  return script_.idle(now, kind);
}

}  // namespace vorpax
