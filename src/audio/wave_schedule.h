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

// The samples the audio callback renders at a time: 5.8 ms at 44 100 Hz.
inline constexpr int kAudioBufferSamples = 256;

// Events reach the speaker unevenly: the console reports an engine step once
// program time has reached it, and program time runs ahead of real time by up
// to a pace interval (1/120 s, 367.5 samples) before the pacer sleeps. So a
// later event can come up to that much later, relative to the first of its run,
// than its place; 480 samples (10.9 ms) cover it with 2.6 ms to spare.
inline constexpr std::int64_t kEventSpreadUnits = 480 * kWaveUnitsPerSample;

// The latency for a callback that renders `bufferSamples` at a time: the next
// buffer may be rendered at once after the event came (a buffer ahead), and
// the spread of the events comes on top.
constexpr std::int64_t latencyForBuffer(int bufferSamples) {
  return bufferSamples * kWaveUnitsPerSample + kEventSpreadUnits;
}

// 736 samples, 16.7 ms. A sample leaves the callback with the buffer that holds
// it, up to a buffer before its place: the first event of a run leaves at most
// three callback periods (17.4 ms) after it came, and any event of the run at
// most a latency and a buffer (22.5 ms) after its program time.
inline constexpr std::int64_t kAudioLatencyUnits = latencyForBuffer(kAudioBufferSamples);

struct WaveSchedule {
  std::int64_t latency = kAudioLatencyUnits;  // more where the device's buffer is larger
  bool anchored = false;
  std::uint64_t anchorStep = 0;
  std::int64_t anchorAt = 0;  // wave position of anchorStep
  // Events whose place had already been rendered when they came while the
  // wave sounded or had events waiting: the mapping moved on to put them one
  // latency ahead, and the run of tones they belong to lost its exact timing.
  std::uint64_t lateEvents = 0;
};

// The wave position of an event at `step`. `renderedTo` is the position up to
// which samples have been rendered; `present` is the earliest position that
// may still lie ahead of the render when the event's time comes (renderedTo,
// where the render is the only clock; see SoundQueue's render clock); `silent`
// says the wave is silent with no event waiting. A run that starts from
// silence lands one latency after `present`, and so does an event whose place
// has been rendered already; while silent, a place before `present` or more
// than four latencies after it moves there too.
std::int64_t scheduleStep(WaveSchedule& schedule, std::uint64_t step, std::int64_t renderedTo,
                          std::int64_t present, bool silent);
inline std::int64_t scheduleStep(WaveSchedule& schedule, std::uint64_t step,
                                 std::int64_t renderedTo, bool silent) {
  return scheduleStep(schedule, step, renderedTo, renderedTo, silent);
}

// The wave position of the first event after the device was (re)opened, which
// has already waited `waited` wave units since it came: it keeps the latency it
// would have had on a device left open (to the whole sample), or, when the
// opening took longer than
// that, starts at the first sample the device renders. The mapping starts
// afresh from it, since the sample clock stood still while the device was shut.
std::int64_t anchorAfterWait(WaveSchedule& schedule, std::uint64_t step, std::int64_t renderedTo,
                             std::int64_t waited);

}  // namespace vorpax
