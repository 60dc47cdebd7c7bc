#pragma once
// The speaker's square wave as audio samples, a pure function of the wave's
// state and the events that reach it. Time is counted in wave units of
// 1 / 1 193 180 of an output sample, in which a timer tick (44 100 units), an
// engine step (2048 ticks) and a half-cycle of any divisor (22 050 units a
// divisor count) are all whole numbers: the wave never drifts by rounding.

#include <cstdint>
#include <span>

#include "platform/program_clock.h"

namespace vorpax {

inline constexpr int kAudioSampleRate = 44'100;
inline constexpr std::int64_t kWaveUnitsPerSample = static_cast<std::int64_t>(kTimerHz);
inline constexpr std::int64_t kWaveUnitsPerTick = kAudioSampleRate;
inline constexpr std::int64_t kWaveUnitsPerStep =
    static_cast<std::int64_t>(kTicksPerEngineStep) * kWaveUnitsPerTick;

// Half a cycle of 1 193 180 / divisor Hz; divisor 0 is 65536, as the timer counts.
constexpr std::int64_t halfCycleUnits(std::uint16_t divisor) {
  return (divisor == 0 ? 65'536 : divisor) * kWaveUnitsPerTick / 2;
}

enum class WaveEventKind : std::uint8_t {
  Tone,  // sound this divisor: from silence at once, else from the next edge on
  Off,   // silence from here
  Bell,  // the console bell rings here; the wave goes on as it was
};

struct WaveEvent {
  std::int64_t at = 0;  // wave units
  WaveEventKind kind = WaveEventKind::Tone;
  std::uint16_t divisor = 0;  // Tone only
};

struct SquareWave {
  std::int64_t position = 0;  // where the next sample begins
  bool sounding = false;
  bool high = true;
  std::int64_t nextEdge = 0;
  std::int64_t halfCycle = 0;      // of the half-cycle in progress
  std::int64_t nextHalfCycle = 0;  // taken at the next edge
};

// Fills `out` with the samples from wave.position on, each the wave's level
// (+amplitude, -amplitude, or 0 when silent) averaged over the sample, taking
// the events (in order of `at`) as their times come; an event whose time has
// passed is taken at once. Returns how many events were taken.
std::size_t renderSquareWave(SquareWave& wave, std::span<const WaveEvent> events,
                             std::span<std::int16_t> out, std::int16_t amplitude);

}  // namespace vorpax
