#pragma once
// The live speaker: the tone engine's events as a square wave on the audio
// device (SDL2), and the console bell as the frontend's bell, rung when the
// audio reaches its moment. Without an audio device, found at run time, tones
// are silent, the bell rings at once, and everything else, their timing
// included, stays the same: the engine's steps are program time.
//
// SDL's audio thread wakes the process every buffer while a device is open,
// silent or not; so after a stretch of silence the speaker closes the device
// (and SDL's audio), and the next sound opens it again. Closing, opening and
// ringing scheduled bells happen on a thread of the speaker's own, which
// sleeps until the callback or the program has work for it.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "audio/sound_queue.h"
#include "platform/speaker.h"

namespace vorpax {

struct AudioSpeakerOptions {
  // Silence (nothing sounding, nothing queued) this long closes the device.
  std::chrono::milliseconds closeAfterSilence{1000};
  // The buffer first asked of the device for each callback, and the smallest:
  // it grows after an opening that strained it (see BufferChoice).
  int bufferSamples = kSpeakerBufferSamples;
};

class AudioSpeaker final : public Speaker {
 public:
  // Opens the default audio device, if there is one; `bell` sounds the bell.
  // The speaker's thread, and through it every thread SDL starts, inherit the
  // signal mask of the calling thread.
  explicit AudioSpeaker(std::function<void()> bell, AudioSpeakerOptions options = {});
  ~AudioSpeaker() override;  // close()
  AudioSpeaker(const AudioSpeaker&) = delete;
  AudioSpeaker& operator=(const AudioSpeaker&) = delete;

  // Whether tones are heard: an audio device was found, and close() not called.
  bool audible() const;
  // Whether the device is open now (it is closed while the speaker rests).
  bool deviceOpen() const;
  // The samples rendered so far, over every opening of the device.
  std::int64_t renderedSamples() const;
  AudioCounters counters() const;
  // Closes the device at once, whatever is still to play, bells included;
  // later calls do nothing.
  void close();
  // While held (the program held by its frontend), the device plays silence
  // and the sound stands still where it was, to go on from there.
  void setHeld(bool held);
  // The level of the sound: its samples times `gain` (0 for none, 1 as made).
  void setGain(double gain);

  void toneStarted(std::uint64_t step, std::uint16_t divisor, std::uint16_t steps) override;
  void speakerOff(std::uint64_t step) override;
  // Taken at its step like speakerOff: the audio runs a latency behind program
  // time, and cutting at once would also cut what the program had already played.
  void soundStopped(std::uint64_t step) override;
  // Rung when the audio has rendered the bell's step, on the speaker's thread;
  // at once (on the calling thread) when no device is open and no sound waits.
  void bell(std::uint64_t step) override;

  struct Device;

 private:
  std::unique_ptr<Device> device_;
  std::function<void()> bell_;
};

}  // namespace vorpax
