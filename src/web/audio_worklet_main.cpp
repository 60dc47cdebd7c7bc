// vorpax-audio.wasm: the page's speaker (web/web_sound.h) for the audio
// worklet (src/web/page/vorpax-audio.js), a standalone module with no
// JavaScript glue. The worklet calls vorpaxAudioOpen once, vorpaxAudioEvent
// for each message of the worker, and vorpaxAudioRender for each block.

#include <array>
#include <cmath>
#include <cstdint>
#include <span>

#include "web/web_protocol.h"
#include "web/web_sound.h"

namespace {

// The most frames one render call takes; the worklet asks for 128.
constexpr int kMaxFrames = 4096;
// Steps beyond this (60 years of program time) are no engine's: ignored, so
// that the mapping's arithmetic cannot overflow.
constexpr double kMaxStep = 1ull << 40;

vorpax::WebSound* sound = nullptr;  // made at the first open: no constructor runs at load
std::array<std::int16_t, kMaxFrames> samples;
std::array<float, kMaxFrames> floats;

}  // namespace

extern "C" {

// Starts the sound afresh; `bufferFrames` is the browser's base latency in frames.
void vorpaxAudioOpen(int bufferFrames) {
  if (sound == nullptr) sound = new vorpax::WebSound;
  vorpax::openWebSound(*sound, bufferFrames);
}

// One message {kind, step, divisor} of the worker; anything else is ignored.
void vorpaxAudioEvent(int kind, double step, int divisor) {
  if (sound == nullptr || (kind != vorpax::kToneSound && kind != vorpax::kOffSound)) return;
  if (!(step >= 0 && step <= kMaxStep) || step != std::floor(step)) return;
  if (divisor < 0 || divisor > 0xFFFF) return;
  const auto type = kind == vorpax::kToneSound ? vorpax::SpeakerMessage::Kind::Tone
                                               : vorpax::SpeakerMessage::Kind::Off;
  vorpax::takeMessage(
      *sound, {type, static_cast<std::uint64_t>(step), static_cast<std::uint16_t>(divisor)});
}

// Renders the next `frames` samples (at most kMaxFrames) as floats in [-1, 1)
// and returns where they lie in the module's memory (0 before an open).
float* vorpaxAudioRender(int frames) {
  if (sound == nullptr || frames < 0 || frames > kMaxFrames) return nullptr;
  const auto count = static_cast<std::size_t>(frames);
  vorpax::renderWebSound(*sound, std::span(samples).first(count));
  for (std::size_t i = 0; i < count; ++i)
    floats[i] = vorpax::floatSample(samples[i]);
  return floats.data();
}

// Events whose places had already been rendered, and events dropped as a backlog.
double vorpaxAudioLateEvents() {
  return sound ? static_cast<double>(sound->queue.schedule.lateEvents) : 0;
}
double vorpaxAudioDroppedEvents() {
  return sound ? static_cast<double>(sound->droppedEvents) : 0;
}

// The latency in wave units (1 / 1 193 180 of a sample); 0 before an open.
double vorpaxAudioLatency() {
  return sound ? static_cast<double>(sound->queue.schedule.latency) : 0;
}

// For the tests: sets the latency, in wave units, to one that may put a run's
// first event between two samples, where the WAV export's clock puts it.
void vorpaxAudioSetLatency(double units) {
  if (sound != nullptr && units >= 0)
    sound->queue.schedule.latency = static_cast<std::int64_t>(units);
}

}  // extern "C"
