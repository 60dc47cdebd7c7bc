#include "web/web_speaker.h"

namespace vorpax {

void WebSpeaker::toneStarted(std::uint64_t step, std::uint16_t divisor, std::uint16_t) {
  // The length needs no timing here: the engine reports the tone's end (or the
  // next tone) at its step.
  const bool afterSilence = !sounding_ && (!silentSince_ || step >= *silentSince_ + kSilenceSteps);
  sounding_ = true;
  page_.playSound(PageSound{PageSound::Kind::Tone, step, divisor, afterSilence});
}

void WebSpeaker::speakerOff(std::uint64_t step) {
  if (sounding_) silentSince_ = step;
  sounding_ = false;
  page_.playSound(PageSound{PageSound::Kind::Off, step, 0});
}

void WebSpeaker::soundStopped(std::uint64_t step) {
  speakerOff(step);
}

void WebSpeaker::bell(std::uint64_t) {}

}  // namespace vorpax
