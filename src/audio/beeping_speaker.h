#pragma once
// The console bell as a beep of the speaker itself, for frontends without a
// bell of their own (a window): a square wave of 1 193 180 / 1331 Hz (about
// 896 Hz) for about 0.2 s, put on the wrapped speaker as a tone at the bell's
// step and its end. It lies on the same audio clock as the tones, so a beep
// right after a tone starts when the tone ends. The speaker has one voice: a
// tone that starts during the beep takes over from it (the wrapped speaker
// drops a waiting end that lies after a newer event).

#include <cstdint>

#include "platform/speaker.h"

namespace vorpax {

inline constexpr std::uint16_t kBeepDivisor = 1331;
// 0.2 s in engine steps of 2048 / 1 193 180 s: 117 steps, 200.8 ms.
inline constexpr std::uint16_t kBeepSteps = 117;

class BeepingSpeaker final : public Speaker {
 public:
  explicit BeepingSpeaker(Speaker& speaker) : speaker_(speaker) {}

  void toneStarted(std::uint64_t step, std::uint16_t divisor, std::uint16_t steps) override;
  void speakerOff(std::uint64_t step) override;
  void soundStopped(std::uint64_t step) override;
  // The beep: the wave from this step for kBeepSteps, then off.
  void bell(std::uint64_t step) override;

 private:
  Speaker& speaker_;
};

}  // namespace vorpax
