#pragma once
// Sound: the console bell and tones on the one-voice speaker. The tone engine is
// a state machine stepped at the engine step boundaries of program time (one step
// every 2048 timer ticks); the program queues tones, and a request waits only
// until the tones before it have nearly finished.

#include <array>
#include <cstdint>

#include "console/random.h"
#include "platform/speaker.h"

namespace vorpax {

struct Console;

struct QueuedTone {
  std::uint16_t divisor = 0;
  std::uint16_t steps = 0;  // 1..65535
};

// After the wait of a request at most one tone is waiting, so two places suffice.
inline constexpr int kToneQueueCapacity = 2;

struct ToneEngine {
  std::array<QueuedTone, kToneQueueCapacity> queue{};  // queue[0] is taken first
  int queued = 0;
  std::uint16_t stepsLeft = 0;  // of the tone in progress; 0 when none
  bool playing = false;
  std::uint64_t step = 0;  // the last step boundary the engine has run
};

// Runs the engine's step at every boundary after engine.step up to `step`,
// reporting to the speaker what starts and ends.
void runEngineTo(ToneEngine& engine, std::uint64_t step, Speaker& speaker);
// Adds a tone; an idle engine starts playing (its first step is the next boundary).
void queueTone(ToneEngine& engine, QueuedTone tone);
// Silences at once; reports a stop to the speaker only when something sounded.
void silence(ToneEngine& engine, Speaker& speaker);

// The console operations. tone's frequency is in Hz, its duration in clock ticks
// of about 1/18.2 s; duration 0 stops all sound.
void tone(Console& console, int frequency, Single duration);
void beep(Console& console);
void stopSound(Console& console);

}  // namespace vorpax
