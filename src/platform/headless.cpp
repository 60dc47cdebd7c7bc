/*
 * Replaces sound and real time with a record and a script. Speaker calls are kept in the order
 * they arrive and can be turned into a text log, one line for each logged event. The pacer hands
 * scripted keys to its sink by program time, strictly from the front of the script.
 */
#include "platform/headless.h"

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

ProgramTicks ScriptedPacer::nextDeadline() const {
  // Only the front key counts: an untimed key there waits for idle, and timed keys behind it wait
  // too.
  if (script_.empty() || !script_.front().at) return kNever;
  return *script_.front().at;
}

PaceDecision ScriptedPacer::reachTime(ProgramTicks now) {
  // Delivers each key that is due, a time equal to now included. With keys at 10, 10 and 25 and
  // now at 10, two are sent and 25 is the next deadline.
  while (!script_.empty() && script_.front().at && *script_.front().at <= now) {
    sink_.keyDown(script_.front().event);
    script_.pop_front();
  }
  return {nextDeadline(), false};
}

ProgramTicks ScriptedPacer::idle(ProgramTicks now, IdleKind) {
  if (script_.empty()) throw KeysExhausted{};
  ScriptedKey next = script_.front();
  // An untimed or overdue key is delivered at once, one for each idle call, and time stands still.
  if (!next.at || *next.at <= now) {
    script_.pop_front();
    sink_.keyDown(next.event);
    return now;
  }
  // Nothing to do until the next timed key: jump program time to it; reaching
  // that time delivers it.
  return *next.at;
}

}  // namespace vorpax
