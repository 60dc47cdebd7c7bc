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

std::int64_t waveUnitsAt(AudioClock::time_point t) {
  constexpr std::int64_t kUnitsPerMillisecond = kUnitsPerSecond / 1000;
  const std::int64_t ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
  return ns / 1'000'000 * kUnitsPerMillisecond + ns % 1'000'000 * kUnitsPerMillisecond / 1'000'000;
}

void bufferClosed(BufferChoice& choice, std::uint64_t underruns, std::chrono::nanoseconds openFor) {
  if (underruns > 0) {
    choice.samples = std::min(kMaxAudioBufferSamples, choice.samples * 2);
    choice.calm = std::chrono::nanoseconds{0};
    return;
  }
  choice.calm += openFor;
  if (choice.calm >= kBufferCalm && choice.samples > choice.smallest) {
    choice.samples = std::max(choice.smallest, choice.samples / 2);
    choice.calm = std::chrono::nanoseconds{0};
  }
}

void deviceOpened(SoundQueue& queue, int bufferSamples) {
  // On the render clock the latency is the jitter buffer, which outlives an opening.
  if (!queue.clock.on)
    queue.schedule.latency = std::max(kAudioLatencyUnits, latencyForBuffer(bufferSamples));
  queue.bufferUnits = bufferSamples * kWaveUnitsPerSample;
  queue.period =
      std::chrono::nanoseconds(std::int64_t{bufferSamples} * 1'000'000'000 / kAudioSampleRate);
  queue.calls = 0;
  queue.idle = false;
  ++queue.counters.opens;
}

void clockStarted(SoundQueue& queue, AudioClock::time_point now) {
  RenderClock& clock = queue.clock;
  clock.on = true;
  // Until the callbacks show it, the render is taken to run two buffers ahead:
  // a new stream is filled with one and renders the next at once.
  clock.lead = queue.wave.position - waveUnitsAt(now) + 2 * queue.bufferUnits;
  clock.leadAt = waveUnitsAt(now);
  clock.measured = false;
}

namespace {

// Where an event that came at `arrival` and is mapped at `mapped` may land at
// the earliest on the render clock, less the latency (see scheduleStep), and
// the jitter buffer grown or shrunk for it.
std::int64_t presentOnClock(SoundQueue& queue, std::uint64_t step, WaveEventKind kind, bool silent,
                            AudioClock::time_point arrival, AudioClock::time_point mapped) {
  RenderClock& clock = queue.clock;
  WaveSchedule& schedule = queue.schedule;
  const std::int64_t came = waveUnitsAt(arrival);
  const std::int64_t now = waveUnitsAt(mapped);
  const std::int64_t stepAt = static_cast<std::int64_t>(step) * kWaveUnitsPerStep;
  // Where program time lies in real time: the first tone of a run comes at its
  // own time (the pacer waits for it), the earliest of them lately tells. The
  // tones after it come up to a pace interval early, and an end may be sent
  // ahead with its start (the window's beep): those tell nothing of it.
  const bool tone = kind == WaveEventKind::Tone;
  const bool start = tone && silent;
  if (clock.timed && start) {
    clock.origin += std::max<std::int64_t>(0, came - clock.originAt) / kOriginRiseDivisor;
    clock.originAt = std::max(clock.originAt, came);
  }
  if (start && (!clock.timed || came - stepAt < clock.origin)) {
    clock.origin = came - stepAt;
    clock.originAt = came;
    clock.timed = true;
  }
  std::int64_t lateness = clock.timed && tone ? came - stepAt - clock.origin : 0;
  if (silent) {
    if (lateness > kProgramTimeJumpUnits || !clock.timed) {
      clock.origin = came - stepAt;  // program time stood still meanwhile
      clock.originAt = came;
      clock.timed = true;
      lateness = 0;
    }
    const std::int64_t shrink = (now - clock.shrunkAt) / kJitterShrinkDivisor;
    if (shrink > 0) {
      schedule.latency = std::max(kJitterFloorUnits, schedule.latency - shrink);
      clock.shrunkAt = now;
    }
    // A run starts afresh from silence, after the present lead and buffer.
    schedule.anchored = false;
  }
  if (lateness <= kProgramTimeJumpUnits && lateness + kJitterFloorUnits > schedule.latency) {
    schedule.latency = lateness + kJitterFloorUnits;
    clock.shrunkAt = now;
  }
  if (!silent && schedule.anchored && step >= schedule.anchorStep) {
    // Rendered past already: the run is broken; the next one starts later.
    const std::int64_t at =
        schedule.anchorAt +
        static_cast<std::int64_t>(step - schedule.anchorStep) * kWaveUnitsPerStep;
    if (at < queue.wave.position) {
      schedule.latency += queue.wave.position - at;
      clock.shrunkAt = now;
    }
  }
  // The event's own moment, or when it is mapped if that is later, the floor
  // kept; each after the render's lead. A run starts on a whole sample.
  const std::int64_t landing =
      std::max(now + kJitterFloorUnits, clock.origin + stepAt + schedule.latency) + clock.lead;
  const std::int64_t whole =
      (landing + kWaveUnitsPerSample - 1) / kWaveUnitsPerSample * kWaveUnitsPerSample;
  return whole - schedule.latency;
}

}  // namespace

void queueEvent(SoundQueue& queue, std::uint64_t step, WaveEventKind kind, std::uint16_t divisor,
                AudioClock::time_point arrival) {
  queueEvent(queue, step, kind, divisor, arrival, arrival);
}

void queueEvent(SoundQueue& queue, std::uint64_t step, WaveEventKind kind, std::uint16_t divisor,
                AudioClock::time_point arrival, AudioClock::time_point mapped) {
  const bool silent = !queue.wave.sounding && queue.events.empty();
  const std::int64_t present = queue.clock.on
                                   ? presentOnClock(queue, step, kind, silent, arrival, mapped)
                                   : queue.wave.position;
  std::int64_t at = scheduleStep(queue.schedule, step, queue.wave.position, present, silent);
  // A bell rings once the sound before it has played: never ahead of an event
  // queued before it, which it would otherwise cut off below.
  if (kind == WaveEventKind::Bell && !queue.events.empty())
    at = std::max(at, queue.events.back().at);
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
  if (queue.clock.on) {
    // On the render clock each event lands as if it came now, at the earliest.
    for (const WaitingEvent& event : queue.waiting)
      queueEvent(queue, event.step, event.kind, event.divisor, event.arrival, now);
    queue.waiting.clear();
    queue.idle = false;
    return;
  }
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

namespace {

// The opening's lead was a guess (clockStarted); the device's second request
// shows what it is. A sound server asks for the buffers it holds either at
// once or a period apart, and starts playing once it holds them, so the lead
// after this callback's render is the real one either way (pulseaudio does
// both, from one opening to the next). A run queued on the guess, nothing of
// it rendered yet, moves by the difference, whole, to sound when it would have
// with the device's lead known from the start.
void settleOpeningLead(SoundQueue& queue, std::size_t samples, std::int64_t at) {
  RenderClock& clock = queue.clock;
  const std::int64_t rendered =
      queue.wave.position + static_cast<std::int64_t>(samples) * kWaveUnitsPerSample;
  const std::int64_t lead = rendered - at;
  std::int64_t sooner = (clock.lead - lead) / kWaveUnitsPerSample * kWaveUnitsPerSample;
  clock.lead = lead;
  if (queue.wave.sounding || queue.events.empty()) return;
  // Never before what has been rendered already.
  sooner = std::min(sooner, queue.events.front().at - queue.wave.position);
  for (WaveEvent& event : queue.events)
    event.at -= sooner;
  if (queue.schedule.anchored) queue.schedule.anchorAt -= sooner;
}

}  // namespace

bool renderCallback(SoundQueue& queue, std::span<std::int16_t> out, AudioClock::time_point now) {
  AudioCounters& counters = queue.counters;
  if (queue.clock.on && queue.calls == 1) settleOpeningLead(queue, out.size(), waveUnitsAt(now));
  ++counters.callbacks;
  const bool started = queue.calls >= 2;
  if (started && now - queue.lastCall > 2 * queue.period) ++counters.lateCallbacks;
  if (!started) ++queue.calls;
  queue.lastCall = now;

  const std::size_t taken = renderSquareWave(queue.wave, queue.events, out, kSpeakerAmplitude);
  if (queue.clock.on) {
    // The lead's peak, forgotten slowly. A server may ask for several buffers
    // at once, so the lead is judged where a burst of callbacks ended (at the
    // gap before the next): one that ended a buffer behind the peak shows the
    // device ran dry meanwhile, and the render goes on from there.
    RenderClock& clock = queue.clock;
    const std::int64_t at = waveUnitsAt(now);
    const std::int64_t lead = queue.wave.position - at;
    const std::int64_t forgotten = std::max<std::int64_t>(0, at - clock.leadAt) / kLeadDecayDivisor;
    // Until the stream has started, the lead is measured afresh.
    if (!clock.measured || !started) {
      clock.peak = lead;
    } else {
      clock.peak -= forgotten;
      if (at - clock.leadAt > queue.bufferUnits / 2) {
        if (clock.lastLead < clock.peak - queue.bufferUnits) {
          ++clock.underruns;
          clock.peak = clock.lastLead;
        } else {
          clock.peak = std::max(clock.peak, clock.lastLead);
        }
      }
    }
    clock.measured = true;
    clock.lastLead = lead;
    clock.lead = std::max(clock.lead - forgotten, lead);
    clock.leadAt = at;
  }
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
