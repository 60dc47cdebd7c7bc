#include "web/web_speaker.h"

namespace vorpax {

void WebSpeaker::toneStarted(std::uint64_t step, std::uint16_t divisor, std::uint16_t) {
  // The length needs no timing here: the engine reports the tone's end (or the
  // next tone) at its step.
  page_.playSound(PageSound{PageSound::Kind::Tone, step, divisor});
}

void WebSpeaker::speakerOff(std::uint64_t step) {
  page_.playSound(PageSound{PageSound::Kind::Off, step, 0});
}

void WebSpeaker::soundStopped(std::uint64_t step) {
  page_.playSound(PageSound{PageSound::Kind::Off, step, 0});
}

void WebSpeaker::bell(std::uint64_t) {}

}  // namespace vorpax
