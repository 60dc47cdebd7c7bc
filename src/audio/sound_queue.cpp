#include "audio/sound_queue.h"

#include <algorithm>

namespace vorpax {

std::int64_t waveUnitsOf(std::chrono::nanoseconds d) {
  const std::int64_t ns = std::clamp<std::int64_t>(d.count(), 0, 1'000'000'000);
  // Wave units run at kAudioSampleRate * kWaveUnitsPerSample a second, a whole
  // number a millisecond; a second of nanoseconds times it stays far from overflow.
  constexpr std::int64_t kUnitsPerMillisecond = kAudioSampleRate * kWaveUnitsPerSample / 1000;
  static_assert(kUnitsPerMillisecond * 1000 == kAudioSampleRate * kWaveUnitsPerSample);
  return ns * kUnitsPerMillisecond / 1'000'000;
}

void deviceOpened(SoundQueue& queue, int bufferSamples) {
  queue.schedule.latency = std::max(kAudioLatencyUnits, latencyForBuffer(bufferSamples));
  queue.period =
      std::chrono::nanoseconds(std::int64_t{bufferSamples} * 1'000'000'000 / kAudioSampleRate);
  queue.called = false;
  queue.idle = false;
  ++queue.counters.opens;
}

void queueEvent(SoundQueue& queue, std::uint64_t step, WaveEventKind kind, std::uint16_t divisor,
                AudioClock::time_point arrival) {
  const bool silent = !queue.wave.sounding && queue.events.empty();
  const std::int64_t at = scheduleStep(queue.schedule, step, queue.wave.position, silent);
  std::size_t kept = queue.events.size();
  while (kept > 0 && queue.events[kept - 1].at > at)
    --kept;
  for (std::size_t i = kept; i < queue.events.size(); ++i) {
    if (queue.events[i].kind != WaveEventKind::Bell) continue;
    queue.events[kept] = WaveEvent{at, WaveEventKind::Bell, 0};
    queue.arrivals[kept] = queue.arrivals[i];
    ++kept;
  }
  queue.events.resize(kept);
  queue.arrivals.resize(kept);
  queue.events.push_back(WaveEvent{at, kind, divisor});
  queue.arrivals.push_back(arrival);
  queue.idle = false;
}

void mapWaiting(SoundQueue& queue, AudioClock::time_point now) {
  if (queue.waiting.empty()) return;
  const WaitingEvent& first = queue.waiting.front();
  const std::int64_t at = anchorAfterWait(queue.schedule, first.step, queue.wave.position,
                                          waveUnitsOf(now - first.arrival));
  queue.events.push_back(WaveEvent{at, first.kind, first.divisor});
  queue.arrivals.push_back(first.arrival);
  for (std::size_t i = 1; i < queue.waiting.size(); ++i) {
    const WaitingEvent& event = queue.waiting[i];
    queueEvent(queue, event.step, event.kind, event.divisor, event.arrival);
  }
  queue.waiting.clear();
  queue.idle = false;
}

bool renderCallback(SoundQueue& queue, std::span<std::int16_t> out, AudioClock::time_point now) {
  AudioCounters& counters = queue.counters;
  ++counters.callbacks;
  if (queue.called && now - queue.lastCall > 2 * queue.period) ++counters.lateCallbacks;
  queue.called = true;
  queue.lastCall = now;

  const std::size_t taken = renderSquareWave(queue.wave, queue.events, out, kSpeakerAmplitude);
  bool wake = false;
  for (std::size_t i = 0; i < taken; ++i) {
    if (queue.events[i].kind == WaveEventKind::Bell) {
      ++queue.bellsDue;
      wake = true;
    } else if (queue.events[i].kind == WaveEventKind::Tone) {
      const auto latency =
          std::chrono::duration_cast<std::chrono::nanoseconds>(now - queue.arrivals[i]);
      ++counters.tones;
      counters.latencyTotal += latency;
      counters.latencyMax = std::max(counters.latencyMax, latency);
      counters.lastLatency = latency;
    }
  }
  const auto end = static_cast<std::ptrdiff_t>(taken);
  queue.events.erase(queue.events.begin(), queue.events.begin() + end);
  queue.arrivals.erase(queue.arrivals.begin(), queue.arrivals.begin() + end);
  counters.lateEvents = queue.schedule.lateEvents;

  if (!queue.wave.sounding && queue.events.empty() && !queue.idle) {
    queue.idle = true;
    queue.idleSince = now;
    wake = true;
  }
  return wake;
}

}  // namespace vorpax
