/*
 * Forwards tones, offs and stops unchanged, but turns a bell into a tone and its end, never
 * calling the wrapped speaker's bell().
 */
#include "audio/beeping_speaker.h"

namespace vorpax {

void BeepingSpeaker::toneStarted(std::uint64_t step, std::uint16_t divisor, std::uint16_t steps) {
  speaker_.toneStarted(step, divisor, steps);
}

void BeepingSpeaker::speakerOff(std::uint64_t step) {
  speaker_.speakerOff(step);
}

void BeepingSpeaker::soundStopped(std::uint64_t step) {
  speaker_.soundStopped(step);
}

void BeepingSpeaker::bell(std::uint64_t step) {
  speaker_.toneStarted(step, kBeepDivisor, kBeepSteps);
  // Sent ahead in the same call: a bell at step 1000 ends at 1117.
  speaker_.speakerOff(step + kBeepSteps);
}

}  // namespace vorpax
