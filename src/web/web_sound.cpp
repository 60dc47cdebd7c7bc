#include "web/web_sound.h"

#include <algorithm>

namespace vorpax {
namespace {

// The worklet has no clock of its own: its time is the audio it has rendered,
// so the queue's latencies are measured in audio time.
AudioClock::time_point audioTime(std::int64_t position) {
  const std::int64_t samples = position / kWaveUnitsPerSample;
  return AudioClock::time_point{
      std::chrono::nanoseconds(samples * 1'000'000'000 / kAudioSampleRate)};
}

// Moves the mapping and the waiting events `shift` units back; events moved
// before the present are dropped.
void dropBacklog(WebSound& sound, std::int64_t shift) {
  SoundQueue& queue = sound.queue;
  queue.schedule.anchorAt -= shift;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < queue.events.size(); ++i) {
    const std::int64_t at = queue.events[i].at - shift;
    if (at < queue.wave.position) {
      ++sound.droppedEvents;
      continue;
    }
    queue.events[kept] = WaveEvent{at, queue.events[i].kind, queue.events[i].divisor};
    queue.arrivals[kept] = queue.arrivals[i];
    ++kept;
  }
  queue.events.resize(kept);
  queue.arrivals.resize(kept);
}

}  // namespace

void openWebSound(WebSound& sound, int bufferFrames) {
  sound = WebSound{};
  deviceOpened(sound.queue, std::max(kWebRenderBurst, bufferFrames));
}

void takeMessage(WebSound& sound, const SpeakerMessage& message) {
  SoundQueue& queue = sound.queue;
  const WaveSchedule& schedule = queue.schedule;
  const std::int64_t now = queue.wave.position;
  // Only a tone tells the program's present: the end of a beep is sent with its start.
  if (message.kind == SpeakerMessage::Kind::Tone && schedule.anchored &&
      message.step >= schedule.anchorStep) {
    const std::int64_t place =
        schedule.anchorAt +
        static_cast<std::int64_t>(message.step - schedule.anchorStep) * kWaveUnitsPerStep;
    const std::int64_t early = place - (now + schedule.latency);
    if (early > schedule.latency) dropBacklog(sound, early);
  }
  const WaveEventKind kind =
      message.kind == SpeakerMessage::Kind::Tone ? WaveEventKind::Tone : WaveEventKind::Off;
  queueEvent(queue, message.step, kind, message.divisor, audioTime(now));
}

void renderWebSound(WebSound& sound, std::span<std::int16_t> out) {
  const std::int64_t end =
      sound.queue.wave.position + static_cast<std::int64_t>(out.size()) * kWaveUnitsPerSample;
  renderCallback(sound.queue, out, audioTime(end));
}

}  // namespace vorpax
