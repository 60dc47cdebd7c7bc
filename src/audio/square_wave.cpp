#include "audio/square_wave.h"

#include <algorithm>

namespace vorpax {
namespace {

void take(SquareWave& wave, const WaveEvent& event, std::int64_t t) {
  if (event.kind == WaveEventKind::Bell) return;  // the bell is rung beside the wave
  if (event.kind == WaveEventKind::Off) {
    wave.sounding = false;
    return;
  }
  const std::int64_t half = halfCycleUnits(event.divisor);
  if (wave.sounding) {
    // A new divisor waits for the edge that ends the half-cycle in progress:
    // the wave changes pitch without a gap or a shortened pulse.
    wave.nextHalfCycle = half;
    return;
  }
  wave.sounding = true;
  wave.high = true;
  wave.halfCycle = wave.nextHalfCycle = half;
  wave.nextEdge = t + half;
}

}  // namespace

std::size_t renderSquareWave(SquareWave& wave, std::span<const WaveEvent> events,
                             std::span<std::int16_t> out, std::int16_t amplitude) {
  std::size_t taken = 0;
  for (std::int16_t& sample : out) {
    const std::int64_t end = wave.position + kWaveUnitsPerSample;
    std::int64_t t = wave.position;
    std::int64_t area = 0;  // level times units, level -1, 0 or +1
    while (t < end) {
      while (taken < events.size() && events[taken].at <= t)
        take(wave, events[taken++], t);
      if (wave.sounding && wave.nextEdge <= t) {
        wave.high = !wave.high;
        wave.halfCycle = wave.nextHalfCycle;
        wave.nextEdge = t + wave.halfCycle;
      }
      std::int64_t next = end;
      if (taken < events.size()) next = std::min(next, events[taken].at);
      if (wave.sounding) next = std::min(next, wave.nextEdge);
      if (wave.sounding) area += (wave.high ? 1 : -1) * (next - t);
      t = next;
    }
    wave.position = end;
    // Rounded to the nearest; |area| never exceeds a sample, so neither does the level.
    const std::int64_t scaled = area * amplitude;
    const std::int64_t half = kWaveUnitsPerSample / 2;
    sample = static_cast<std::int16_t>(scaled >= 0 ? (scaled + half) / kWaveUnitsPerSample
                                                   : -((-scaled + half) / kWaveUnitsPerSample));
  }
  return taken;
}

}  // namespace vorpax
