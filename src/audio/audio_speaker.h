#pragma once
// The live speaker: the tone engine's events as a square wave on the audio
// device (SDL2), and the console bell as the frontend's bell. Without an audio
// device, found at run time, tones are silent and everything else, their timing
// included, stays the same: the engine's steps are program time.

#include <functional>
#include <memory>

#include "platform/speaker.h"

namespace vorpax {

// The wave's level: a modest part of full scale.
inline constexpr std::int16_t kSpeakerAmplitude = 5000;

class AudioSpeaker final : public Speaker {
 public:
  // Opens the default audio device, if there is one; `bell` sounds the bell.
  // The threads SDL starts inherit the signal mask of the calling thread.
  explicit AudioSpeaker(std::function<void()> bell);
  ~AudioSpeaker() override;  // close()
  AudioSpeaker(const AudioSpeaker&) = delete;
  AudioSpeaker& operator=(const AudioSpeaker&) = delete;

  // Whether tones are heard: an audio device is open.
  bool audible() const;
  // Closes the device at once, whatever is still to play; later calls do nothing.
  void close();

  void toneStarted(std::uint64_t step, std::uint16_t divisor, std::uint16_t steps) override;
  void speakerOff(std::uint64_t step) override;
  // Taken at its step like speakerOff: the audio runs a latency behind program
  // time, and cutting at once would also cut what the program had already played.
  void soundStopped(std::uint64_t step) override;
  void bell(std::uint64_t step) override;

  struct Device;

 private:
  std::unique_ptr<Device> device_;
  std::function<void()> bell_;
};

}  // namespace vorpax
