#pragma once
// The page's speaker as its audio worklet runs it: the worker's tone events,
// mapped onto the worklet's own sample clock and rendered by the queue,
// schedule and square wave of the SDL speaker (audio/sound_queue.h), so that
// the page sounds as the window and the WAV export do. Pure: the tests run it
// natively, the page compiled to vorpax-audio.wasm (web/audio_worklet_main.cpp).

#include <cstdint>
#include <span>

#include "audio/sound_queue.h"

namespace vorpax {

// One message of the worker: {kind, step, divisor} (web_protocol.h).
struct SpeakerMessage {
  enum class Kind : std::uint8_t { Tone, Off };  // kToneSound and kOffSound
  Kind kind = Kind::Tone;
  std::uint64_t step = 0;     // the engine step it happens at
  std::uint16_t divisor = 0;  // Tone only: 1 193 180 / divisor Hz, 0 meaning 65536
};

// The worklet renders 128 frames a call, but the browser calls it in bursts
// that fill its audio device's buffer, and messages are taken between bursts:
// the position an event finds may be a whole burst ahead of the one it would
// have found a moment earlier. Desktop browsers commonly fill buffers of about
// 10 ms (441 to 512 frames here); 1024 frames (23.2 ms) cover twice that, and
// a browser that says its buffer is larger gets more (openWebSound).
inline constexpr int kWebRenderBurst = 1024;

// 1504 samples, 34.1 ms: a burst (above) and the spread of the events, as for
// the SDL speaker (audio/wave_schedule.h: 480 samples, of which the program
// running up to 1/120 s ahead of real time takes 367.5, and the 2.6 ms left
// cover the message's way from the worker to the worklet's thread). The first event of a run lands
// this far after the position it finds; a later event, coming within that spread and burst of its
// program time relative to the first, finds its place still ahead of the wave.
inline constexpr std::int64_t kWebLatencyUnits = latencyForBuffer(kWebRenderBurst);

struct WebSound {
  SoundQueue queue;
  // Events dropped because a newer tone showed their places had long passed.
  std::uint64_t droppedEvents = 0;
};

// Starts the sound afresh for a browser that renders `bufferFrames` at a time
// (its base latency; kWebRenderBurst when it is smaller or unknown).
void openWebSound(WebSound& sound, int bufferFrames);

// Takes one message at the present position (what has been rendered so far).
// A tone whose place under the mapping lies more than a latency beyond where
// the first event of a run would land came far earlier than any spread
// explains: the events before it were held up (the port's backlog from before
// the sound was opened, or a stalled audio thread). The mapping moves back to
// put that tone one latency ahead, the events waiting move with it, and those
// it moves into the past are dropped, not played in a burst.
void takeMessage(WebSound& sound, const SpeakerMessage& message);

// Renders the next samples at 44 100 Hz, taking the events they reach.
void renderWebSound(WebSound& sound, std::span<std::int16_t> out);

// A sample as the Web Audio API takes it, in [-1, 1).
constexpr float floatSample(std::int16_t sample) {
  return static_cast<float>(sample) / 32768.0f;
}

}  // namespace vorpax
