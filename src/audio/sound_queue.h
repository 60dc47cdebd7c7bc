#pragma once
// What the live speaker shares between the program's thread and the audio
// callback: the wave, the schedule, the events mapped onto the sample clock,
// the events waiting for a device to open, and what the callback measures.
// Plain data and free functions that need no device; the speaker holds them
// under its lock and calls them from the callback and from its own thread.

#include <chrono>
#include <cstdint>
#include <span>
#include <vector>

#include "audio/square_wave.h"
#include "audio/wave_schedule.h"

namespace vorpax {

using AudioClock = std::chrono::steady_clock;

// The wave's level: a modest part of full scale.
inline constexpr std::int16_t kSpeakerAmplitude = 5000;

// What the audio side has counted since the speaker was made.
struct AudioCounters {
  std::uint64_t opens = 0;      // of the audio device, the first one included
  std::uint64_t callbacks = 0;  // buffers rendered
  // Callbacks that came more than a buffer's time later than their period after
  // the previous one: the device may have run dry meanwhile.
  std::uint64_t lateCallbacks = 0;
  // Events whose place on the sample clock had already been rendered when they came.
  std::uint64_t lateEvents = 0;
  // Tone events whose first sample has left the callback, and the time from
  // each one's coming to the end of the callback that rendered that sample.
  std::uint64_t tones = 0;
  std::chrono::nanoseconds latencyTotal{0};
  std::chrono::nanoseconds latencyMax{0};
  std::chrono::nanoseconds lastLatency{0};
  std::chrono::nanoseconds lastOpenTime{0};  // SDL's audio and the device, opened
};

// An event that came while no device was open, mapped once one is.
struct WaitingEvent {
  std::uint64_t step = 0;
  WaveEventKind kind = WaveEventKind::Tone;
  std::uint16_t divisor = 0;
  AudioClock::time_point arrival;
};

struct SoundQueue {
  SquareWave wave;
  WaveSchedule schedule;
  std::vector<WaveEvent> events;                 // mapped, in order of time, not yet taken
  std::vector<AudioClock::time_point> arrivals;  // when each of `events` came
  std::vector<WaitingEvent> waiting;             // in the order they came
  std::chrono::nanoseconds period{0};            // of the open device's callback
  bool called = false;                           // the callback ran since the device opened
  AudioClock::time_point lastCall;
  std::uint64_t bellsDue = 0;  // bells whose moment has been rendered, not yet rung
  // The wave fell silent with nothing queued, at idleSince (as a callback saw it).
  bool idle = false;
  AudioClock::time_point idleSince;
  AudioCounters counters;
};

// Wave units of audio time in a stretch of real time (at most a second's worth).
std::int64_t waveUnitsOf(std::chrono::nanoseconds d);

// The device has opened with callbacks of `bufferSamples`: the latency follows
// the buffer, and the callback's timing is measured afresh.
void deviceOpened(SoundQueue& queue, int bufferSamples);

// Maps an event onto the sample clock while the device is open. When the
// mapping moves back before events still waiting, the later event in program
// order wins over them, but a bell among them is kept, moved to this event.
void queueEvent(SoundQueue& queue, std::uint64_t step, WaveEventKind kind, std::uint16_t divisor,
                AudioClock::time_point arrival);

// Maps the events that came while no device was open, the device having just
// opened at `now` with nothing rendered yet: the first one starts as soon as
// the device can play it (see anchorAfterWait), the rest keep their distances.
void mapWaiting(SoundQueue& queue, AudioClock::time_point now);

// Renders one callback's buffer at `now`, taking the events it reaches, and
// counts and measures. Returns whether the speaker's thread has work: a bell
// came due, or the queue has just gone idle.
bool renderCallback(SoundQueue& queue, std::span<std::int16_t> out, AudioClock::time_point now);

}  // namespace vorpax
