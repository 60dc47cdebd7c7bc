#include "headless/headless.h"

namespace vorpax {

void RecordingSpeaker::toneStarted(std::uint64_t step, std::uint16_t divisor, std::uint16_t steps) {
  events.push_back({SoundEvent::Kind::Tone, step, divisor, steps});
}
void RecordingSpeaker::speakerOff(std::uint64_t step) {
  events.push_back({SoundEvent::Kind::Off, step, 0, 0});
}
void RecordingSpeaker::soundStopped(std::uint64_t step) {
  events.push_back({SoundEvent::Kind::Stop, step, 0, 0});
}
void RecordingSpeaker::bell(std::uint64_t step) {
  events.push_back({SoundEvent::Kind::Beep, step, 0, 0});
}

std::string formatSoundLog(const std::vector<SoundEvent>& events) {
  std::string log;
  for (const SoundEvent& e : events) {
    switch (e.kind) {
      case SoundEvent::Kind::Tone:
        log += "tone " + std::to_string(e.step) + ' ' + std::to_string(e.divisor) + ' ' +
               std::to_string(e.steps) + '\n';
        break;
      case SoundEvent::Kind::Beep:
        log += "beep " + std::to_string(e.step) + '\n';
        break;
      case SoundEvent::Kind::Stop:
        log += "stop " + std::to_string(e.step) + '\n';
        break;
      case SoundEvent::Kind::Off:
        break;  // the end of a queue is implied by the tones' lengths
    }
  }
  return log;
}

void ScriptedPacer::push(ScriptedKey key) {
  Pending pending;
  if (key.at) {
    pending.timing = Pending::Timing::At;
    pending.ticks = *key.at;
  }
  pending.keys.push_back(key.event);
  script_.push_back(std::move(pending));
}

void ScriptedPacer::push(const ScriptEvent& event) {
  Pending pending;
  if (const auto* at = std::get_if<At>(&event.timing)) {
    pending.timing = Pending::Timing::At;
    pending.ticks = ticksFromMilliseconds(at->milliseconds);
  } else if (const auto* after = std::get_if<After>(&event.timing)) {
    pending.timing = Pending::Timing::After;
    pending.ticks = ticksFromMilliseconds(after->milliseconds);
  } else if (const auto* atTicks = std::get_if<AtTicks>(&event.timing)) {
    pending.timing = Pending::Timing::At;
    pending.ticks = atTicks->ticks;
  } else if (const auto* afterTicks = std::get_if<AfterTicks>(&event.timing)) {
    pending.timing = Pending::Timing::After;
    pending.ticks = afterTicks->ticks;
  }
  pending.keys = event.keys;
  pending.screenFile = event.screenFile;
  script_.push_back(std::move(pending));
}

ProgramTicks ScriptedPacer::nextDeadline() const {
  if (script_.empty()) return kNever;
  const Pending& first = script_.front();
  switch (first.timing) {
    case Pending::Timing::WhenIdle:
      return kNever;
    case Pending::Timing::At:
      return first.ticks;
    case Pending::Timing::After:
      return lastDelivery_ + first.ticks;
  }
  return kNever;
}

void ScriptedPacer::deliverFirst(ProgramTicks now) {
  Pending first = std::move(script_.front());
  script_.pop_front();
  lastDelivery_ = now;
  for (const KeyEvent& key : first.keys) {
    sink_.keyDown(key);
    ++keysDelivered_;
  }
  if (first.screenFile && dumpScreen_) dumpScreen_(*first.screenFile);
}

PaceDecision ScriptedPacer::reachTime(ProgramTicks now) {
  while (nextDeadline() <= now)
    deliverFirst(now);
  return {nextDeadline(), false};
}

ProgramTicks ScriptedPacer::idle(ProgramTicks now, IdleKind) {
  for (;;) {
    if (script_.empty()) throw KeysExhausted{};
    ProgramTicks due = nextDeadline();
    if (due > now && due != kNever) {
      // Nothing to do until the next timed event: jump program time to it;
      // reaching that time delivers it.
      return due;
    }
    // Due now, or waiting for this idle. A screen dump leaves the key queue
    // empty, so the program still waits and the next event is looked at too.
    bool deliversKeys = !script_.front().keys.empty();
    deliverFirst(now);
    if (deliversKeys) return now;
  }
}

}  // namespace vorpax
