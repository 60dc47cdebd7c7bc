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

void ScriptedPacer::pushPending(Pending pending, std::span<const KeyEvent> keys,
                                const std::optional<std::string>& screenFile) {
  // Everything pushed so far delivered (nothing, while a script is loaded):
  // what is left in the vectors goes.
  if (first_ != 0 && exhausted() && firstKey_ == keys_.size() &&
      firstFile_ == screenFiles_.size()) {
    script_.clear();
    keys_.clear();
    screenFiles_.clear();
    first_ = firstKey_ = firstFile_ = 0;
  }
  pending.keyCount = static_cast<std::uint32_t>(keys.size());
  for (const KeyEvent& key : keys)
    keys_.push_back(key);
  pending.dumpsScreen = screenFile.has_value();
  if (screenFile) screenFiles_.push_back(*screenFile);
  script_.push_back(pending);
}

void ScriptedPacer::push(ScriptedKey key) {
  Pending pending;
  if (key.at) {
    pending.timing = Pending::Timing::At;
    pending.ticks = *key.at;
  }
  pushPending(pending, std::span(&key.event, 1), std::nullopt);
}

void ScriptedPacer::pressAfter(ProgramTicks ticks, KeyEvent event) {
  Pending pending;
  pending.timing = Pending::Timing::After;
  pending.ticks = ticks;
  pushPending(pending, std::span(&event, 1), std::nullopt);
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
  pushPending(pending, event.keys, event.screenFile);
}

ProgramTicks ScriptedPacer::nextDeadline() const {
  if (exhausted()) return kNever;
  const Pending& first = script_[first_];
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
  const Pending first = script_[first_++];
  lastDelivery_ = now;
  // Each key is taken before it is delivered, in case the sink pushes more.
  for (std::uint32_t i = 0; i < first.keyCount; ++i) {
    const KeyEvent key = keys_[firstKey_++];
    sink_.keyDown(key);
    ++keysDelivered_;
  }
  if (!first.dumpsScreen) return;
  const std::string file = std::move(screenFiles_[firstFile_++]);
  if (dumpScreen_) dumpScreen_(file);
}

PaceDecision ScriptedPacer::reachTime(ProgramTicks now) {
  ProgramTicks due = nextDeadline();
  for (; due <= now; due = nextDeadline())
    deliverFirst(now);
  return {due, false};
}

ProgramTicks ScriptedPacer::idle(ProgramTicks now, IdleKind) {
  for (;;) {
    if (exhausted()) throw KeysExhausted{};
    ProgramTicks due = nextDeadline();
    if (due > now && due != kNever) {
      // Nothing to do until the next timed event: jump program time to it;
      // reaching that time delivers it.
      return due;
    }
    // Due now, or waiting for this idle. A screen dump leaves the key queue
    // empty, so the program still waits and the next event is looked at too.
    bool deliversKeys = script_[first_].keyCount != 0;
    deliverFirst(now);
    if (deliversKeys) return now;
  }
}

}  // namespace vorpax
