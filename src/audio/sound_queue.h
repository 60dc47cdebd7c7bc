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

// The native speaker's timing, in wave units of real time (AudioClock's own
// epoch). The device renders in bursts ahead of what it plays, by an amount
// that depends on the sound server, its buffer and the load; so instead of the
// rendered position, an event is placed after the most the render has lately
// run ahead of real time (`lead`), plus the jitter buffer (the schedule's
// latency). That buffer covers how late events come after their program time:
// it grows at once to the worst lateness seen, and shrinks slowly back to its
// floor, only ever between runs of sound, so that no tone is cut or stretched.
struct RenderClock {
  bool on = false;          // set by the native speaker: times are real time
  std::int64_t lead = 0;    // recent peak of the rendered position minus real time
  std::int64_t leadAt = 0;  // real time of the last callback
  // The peak as the callbacks of this opening measured it (`lead` may hold a guess).
  bool measured = false;
  std::int64_t peak = 0;
  std::int64_t lastLead = 0;    // after the last callback
  std::int64_t originAt = 0;    // real time `origin` was last seen
  bool timed = false;           // `origin` has been seen
  std::int64_t origin = 0;      // real time of program step 0, as the earliest events show it
  std::int64_t shrunkAt = 0;    // real time the jitter buffer last grew or shrank
  std::uint64_t underruns = 0;  // callbacks that found the render behind real time
};

// The jitter buffer's floor: the spread of the console's events, which come up
// to a pace interval before their program time (kEventSpreadUnits, 10.9 ms);
// how slowly it shrinks back (1 ms a second); and how fast the lead's peak is
// forgotten (5 ms a second): all in wave units.
inline constexpr std::int64_t kUnitsPerSecond = kAudioSampleRate * kWaveUnitsPerSample;
inline constexpr std::int64_t kJitterFloorUnits = kEventSpreadUnits;
inline constexpr std::int64_t kJitterShrinkDivisor = 1000;
inline constexpr std::int64_t kLeadDecayDivisor = 200;
// The origin is the earliest an event has lately come, forgotten at 1 ms a
// second; an event more than 100 ms late shows program time stood still (a
// pause, a hold, a slow start), not lateness: the origin moves instead of the
// buffer growing.
inline constexpr std::int64_t kOriginRiseDivisor = 1000;
inline constexpr std::int64_t kProgramTimeJumpUnits = kUnitsPerSecond / 10;

struct SoundQueue {
  SquareWave wave;
  WaveSchedule schedule;
  std::vector<WaveEvent> events;                 // mapped, in order of time, not yet taken
  std::vector<AudioClock::time_point> arrivals;  // when each of `events` came
  std::vector<WaitingEvent> waiting;             // in the order they came
  std::chrono::nanoseconds period{0};            // of the open device's callback
  std::int64_t bufferUnits = 0;                  // the open device's buffer
  // Callbacks since the device opened, counted to two: a sound server may hold
  // a new stream's second request until its sink has started (pulseaudio's
  // null sink takes a second or two), so the first two are not judged.
  int calls = 0;
  AudioClock::time_point lastCall;
  std::uint64_t bellsDue = 0;  // bells whose moment has been rendered, not yet rung
  // The wave fell silent with nothing queued, at idleSince (as a callback saw it).
  bool idle = false;
  AudioClock::time_point idleSince;
  AudioCounters counters;
  RenderClock clock;
};

// The device's buffer, chosen afresh at each opening from how the openings
// before it went: a buffer too small for the sound server under the machine's
// load lets the device run dry (a gap in the sound), so an opening that ran dry
// doubles the next one's buffer at once, up to kMaxAudioBufferSamples; the
// buffer comes back down, a halving at a time, only after a long calm (30 s of
// open device without running dry), since a larger buffer only costs latency.
// The live speaker starts at 1024 samples (23.2 ms): on a sound server
// (Debian's pulseaudio) 512 ran dry with every core busy, and 256 on a busy
// machine.
inline constexpr int kSpeakerBufferSamples = 1024;
inline constexpr int kMaxAudioBufferSamples = 2048;
inline constexpr std::chrono::seconds kBufferCalm{30};

struct BufferChoice {
  int samples = kSpeakerBufferSamples;  // for the next opening
  int smallest = kSpeakerBufferSamples;
  std::chrono::nanoseconds calm{0};  // open without running dry, since the last change
};

// An opening with `choice.samples` has ended after `openFor`, having run dry
// `underruns` times: the buffer for the next one.
void bufferClosed(BufferChoice& choice, std::uint64_t underruns, std::chrono::nanoseconds openFor);

// Real time (AudioClock's) as wave units, exact to the unit for years of uptime.
std::int64_t waveUnitsAt(AudioClock::time_point t);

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
// The same for an event that came at `arrival` and is mapped only now, at
// `mapped` (it waited for the device to open).
void queueEvent(SoundQueue& queue, std::uint64_t step, WaveEventKind kind, std::uint16_t divisor,
                AudioClock::time_point arrival, AudioClock::time_point mapped);

// Puts the queue on the render clock (RenderClock), the device having just
// opened at `now`; call after deviceOpened.
void clockStarted(SoundQueue& queue, AudioClock::time_point now);

// Maps the events that came while no device was open, the device having just
// opened at `now` with nothing rendered yet: the first one starts as soon as
// the device can play it (see anchorAfterWait), the rest keep their distances.
void mapWaiting(SoundQueue& queue, AudioClock::time_point now);

// Renders one callback's buffer at `now`, taking the events it reaches, and
// counts and measures. The second callback of an opening settles the render's
// lead, which clockStarted guessed, and moves a run queued on the guess and
// not yet begun by the difference. Returns whether the speaker's thread has
// work: a bell came due, or the queue has just gone idle.
bool renderCallback(SoundQueue& queue, std::span<std::int16_t> out, AudioClock::time_point now);

}  // namespace vorpax
