/*
 * Wrappers that hold the program's thread in OutputPace before passing a changed screen or a sound
 * event on to the real device.
 */
#include "live/paced_output.h"

namespace vorpax {

void PacedDisplay::present(const ScreenView& view) {
  ScreenCopy copy = shown_;
  // The first present is shown whatever it holds: the display shows nothing yet.
  if (!copyScreen(copy, view) && shownAny_) return;
  pace_.awaitShow();
  // Recorded only after the wait: if awaitShow throws, shown_ still matches what the display last
  // got.
  shown_ = copy;
  shownAny_ = true;
  display_.present(view);
}

void PacedSpeaker::awaitTone(std::uint64_t step, bool start) {
  if (!audible_) return;
  if (start) {
    pace_.awaitSoundStart(timeOfEngineStep(step));
  } else {
    pace_.awaitSound(timeOfEngineStep(step));
  }
}

void PacedSpeaker::toneStarted(std::uint64_t step, std::uint16_t divisor, std::uint16_t steps) {
  // Reads sounding_ before it is set, so only the first tone after silence waits for its exact
  // time; later ones may go early.
  awaitTone(step, !sounding_);
  sounding_ = true;
  speaker_.toneStarted(step, divisor, steps);
}

void PacedSpeaker::speakerOff(std::uint64_t step) {
  awaitTone(step, false);
  sounding_ = false;
  speaker_.speakerOff(step);
}

void PacedSpeaker::soundStopped(std::uint64_t step) {
  awaitTone(step, false);
  sounding_ = false;
  speaker_.soundStopped(step);
}

void PacedSpeaker::bell(std::uint64_t step) {
  pace_.awaitSound(timeOfEngineStep(step));
  speaker_.bell(step);
}

}  // namespace vorpax
