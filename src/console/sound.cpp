#include "console/sound.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "console/console.h"
#include "console/fatal_error.h"

namespace vorpax {

namespace {

constexpr std::uint32_t kMaxSixteenBits = 65'535;
constexpr double kUnitsPerTick = 22.0;  // tone units per clock tick of duration
constexpr int kLowestFrequency = 37;
constexpr int kHighestFrequency = 32'767;
constexpr std::uint16_t kFrequencyZeroDivisor = 18;  // above hearing: a silent tone

// One engine step at engine.step (already advanced to it) while playing.
void engineStep(ToneEngine& engine, Speaker& speaker) {
  if (engine.stepsLeft > 0 && --engine.stepsLeft > 0) return;
  if (engine.queued == 0) {
    engine.playing = false;
    speaker.speakerOff(engine.step);
    return;
  }
  const QueuedTone next = engine.queue[0];
  engine.queue[0] = engine.queue[1];
  engine.queue[1] = {};
  --engine.queued;
  engine.stepsLeft = next.steps;  // taken at this same step: no gap
  speaker.toneStarted(engine.step, next.divisor, next.steps);
}

void catchUp(Console& console) {
  runEngineTo(console.tones, engineStepAt(console.now), console.platform.speaker);
}

// Moves program time to the next engine step boundary and runs the engine to it.
// Program time advancing consults the pacer, which keeps the keyboard going.
void waitOneStep(Console& console) {
  advanceTimeTo(console, timeOfEngineStep(console.tones.step + 1));
  catchUp(console);
}

// The wait of a tone request: at most one tone waiting and the tone in progress
// within one step of its end, which leaves a free place in the queue.
bool readyForNextTone(const ToneEngine& engine) {
  return engine.queued <= 1 && engine.stepsLeft <= 1;
}

}  // namespace

void runEngineTo(ToneEngine& engine, std::uint64_t step, Speaker& speaker) {
  while (engine.step < step) {
    if (!engine.playing) {
      engine.step = step;  // the step clock stands still while idle
      return;
    }
    if (engine.stepsLeft > 1) {
      // Steps that only count down: take them in one go, stopping before the step
      // that brings the count to 0.
      const std::uint64_t skip = std::min<std::uint64_t>(engine.stepsLeft - 1u, step - engine.step);
      engine.stepsLeft = static_cast<std::uint16_t>(engine.stepsLeft - skip);
      engine.step += skip;
      continue;
    }
    ++engine.step;
    engineStep(engine, speaker);
  }
}

void queueTone(ToneEngine& engine, QueuedTone tone) {
  // Requests wait for a free place first; a full queue here is a caller's fault.
  if (engine.queued >= kToneQueueCapacity) throw std::logic_error("tone queue full");
  engine.queue[static_cast<std::size_t>(engine.queued)] = tone;
  ++engine.queued;
  engine.playing = true;  // an idle engine takes the tone at the next boundary
}

void silence(ToneEngine& engine, Speaker& speaker) {
  if (engine.playing) speaker.soundStopped(engine.step);
  engine.queue = {};
  engine.queued = 0;
  engine.stepsLeft = 0;
  engine.playing = false;
}

void tone(Console& console, int frequency, Single duration) {
  if (std::signbit(duration)) raiseFatal(error::kIllegalFunctionCall);  // also -0
  if (duration == 0.0f) {
    stopSound(console);
    return;
  }
  // Written so that NaN fails as well.
  if (!(roundHalfEven(duration) <= kMaxSixteenBits)) raiseFatal(error::kIllegalFunctionCall);
  const double rawUnits = roundHalfEven(static_cast<double>(duration) * kUnitsPerTick);
  const auto units = static_cast<std::uint32_t>(std::min<double>(rawUnits, kMaxSixteenBits));
  if (units == 0) return;

  catchUp(console);
  while (!readyForNextTone(console.tones))
    waitOneStep(console);

  // Tested only now, after the wait, as the request has always done.
  if (frequency != 0 && (frequency < kLowestFrequency || frequency > kHighestFrequency)) {
    raiseFatal(error::kIllegalFunctionCall);
  }
  const std::uint32_t steps = std::min(units + units / 2, kMaxSixteenBits);
  const auto divisor =
      frequency == 0 ? kFrequencyZeroDivisor : static_cast<std::uint16_t>(kTimerHz / frequency);
  queueTone(console.tones, {divisor, static_cast<std::uint16_t>(steps)});
}

void beep(Console& console) {
  catchUp(console);
  while (console.tones.playing)
    waitOneStep(console);
  console.platform.speaker.bell(console.tones.step);
}

void stopSound(Console& console) {
  catchUp(console);
  silence(console.tones, console.platform.speaker);
}

}  // namespace vorpax
