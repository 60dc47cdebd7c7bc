#pragma once
// The speaker: what the tone engine produces, stamped with the engine step
// (counted from the program's start) at which it happens. A live backend turns
// these into sound; the headless one records them.

#include <cstdint>

namespace vorpax {

class Speaker {
 public:
  virtual ~Speaker() = default;
  // A tone starts sounding at this step: a square wave of 1 193 180 / divisor Hz
  // for the given number of steps (a following tone may take over gaplessly).
  virtual void toneStarted(std::uint64_t step, std::uint16_t divisor, std::uint16_t steps) = 0;
  // The tone queue ran empty: the speaker goes off at this step.
  virtual void speakerOff(std::uint64_t step) = 0;
  // stopSound cut the sound short at this step.
  virtual void soundStopped(std::uint64_t step) = 0;
  // The console bell.
  virtual void bell(std::uint64_t step) = 0;
};

}  // namespace vorpax
