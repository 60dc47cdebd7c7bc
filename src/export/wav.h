#pragma once
// The run's sound as a WAV file (RIFF/WAVE, PCM, one channel, 44 100 Hz,
// 16 bits), rendered by the square wave the audio device plays
// (audio/square_wave.h) from the headless speaker's events at their program
// times, on the export's clock (export/timeline.h: a wait for a key lasts at
// most two seconds, as in the cast). The bell is the PC's beep: a square wave
// of 1 193 180 / 1331 Hz (about 896 Hz) for 0.2 s, cut off by whatever the
// speaker does next, since it has one voice. Silence fills the rest; the file
// lasts the whole run, and longer when a sound still sounds at its end, until
// that sound's own end.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "audio/square_wave.h"
#include "export/timeline.h"
#include "headless/headless.h"

namespace vorpax {

inline constexpr std::uint16_t kBellDivisor = 1331;
inline constexpr ProgramTicks kBellTicks = kTimerHz / 5;  // 0.2 s exactly

// The wave events of the speaker's events, in wave units of the export's
// clock, and where the last sound ends (or the run, at `end`, if later).
struct WaveScore {
  std::vector<WaveEvent> events;
  std::int64_t length = 0;  // wave units
};
WaveScore waveScore(std::span<const SoundEvent> events, const ExportTimeline& timeline,
                    ProgramTicks end);

// The samples of the whole run: the score rendered from silence at position 0.
std::vector<std::int16_t> soundSamples(std::span<const SoundEvent> events,
                                       const ExportTimeline& timeline, ProgramTicks end);

// A WAV file of these samples (44 100 Hz, mono, 16-bit little-endian PCM).
std::string wavFile(std::span<const std::int16_t> samples);

}  // namespace vorpax
