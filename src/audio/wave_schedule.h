#pragma once
// Where engine steps fall on the audio's own sample clock. The audio device
// sets the pace of the sound: the first event of the run maps its step to the
// audio's present position plus a latency, and every later step lies a whole
// number of steps (75.69... samples each, exactly) after it, so tones that the
// engine plays back to back stay back to back. The mapping moves only when it
// must: when an event comes too late for its place (the program was held up),
// or, while the speaker is silent, when its place has drifted far ahead.

#include <cstdint>

#include "audio/square_wave.h"

namespace vorpax {

// About 50 ms: enough for an event to arrive before its samples are wanted.
inline constexpr std::int64_t kAudioLatencyUnits = 2205 * kWaveUnitsPerSample;

struct WaveSchedule {
  std::int64_t latency = kAudioLatencyUnits;  // more where the device's buffer is larger
  bool anchored = false;
  std::uint64_t anchorStep = 0;
  std::int64_t anchorAt = 0;  // wave position of anchorStep
};

// The wave position of an event at `step`. `renderedTo` is the position up to
// which samples have been rendered; `silent` says the wave is silent with no
// event waiting. While silent, a place more than four latencies ahead is moved
// back to one latency.
std::int64_t scheduleStep(WaveSchedule& schedule, std::uint64_t step, std::int64_t renderedTo,
                          bool silent);

}  // namespace vorpax
