#include "platform/audio_speaker.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/square_wave.h"
#include "platform/terminal_restore.h"
#include "platform/wave_schedule.h"

#if VORPAX_HAVE_SDL2
#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace vorpax {

// The wave and its events, shared by the program's thread (which adds events)
// and the audio callback (which renders them), under one lock.
struct AudioSpeaker::Device {
  std::mutex mutex;
  SquareWave wave;
  WaveSchedule schedule;
  std::vector<WaveEvent> events;  // in order of time, not yet taken
#if VORPAX_HAVE_SDL2
  SDL_AudioDeviceID id = 0;
#endif

  void add(std::uint64_t step, WaveEventKind kind, std::uint16_t divisor) {
    std::lock_guard lock(mutex);
    const bool silent = !wave.sounding && events.empty();
    const std::int64_t at = scheduleStep(schedule, step, wave.position, silent);
    // A move of the mapping can put an event before one still waiting; the
    // later event in program order wins.
    while (!events.empty() && events.back().at > at)
      events.pop_back();
    events.push_back(WaveEvent{at, kind, divisor});
  }

  void render(std::span<std::int16_t> out) {
    std::lock_guard lock(mutex);
    const std::size_t taken = renderSquareWave(wave, events, out, kSpeakerAmplitude);
    events.erase(events.begin(), events.begin() + static_cast<std::ptrdiff_t>(taken));
  }
};

namespace {

#if VORPAX_HAVE_SDL2
// Sound libraries tell their troubles on standard error, which is the game's
// terminal: the game says nothing about missing sound, so neither may they.
class QuietStandardError {
 public:
  QuietStandardError() : saved_(::dup(STDERR_FILENO)) {
    int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) {
      ::dup2(null, STDERR_FILENO);
      ::close(null);
    }
  }
  ~QuietStandardError() {
    if (saved_ < 0) return;
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
  }
  QuietStandardError(const QuietStandardError&) = delete;
  QuietStandardError& operator=(const QuietStandardError&) = delete;

 private:
  int saved_;
};

void fillAudio(void* userdata, Uint8* stream, int length) {
  auto* device = static_cast<AudioSpeaker::Device*>(userdata);
  device->render(std::span(reinterpret_cast<std::int16_t*>(stream),
                           static_cast<std::size_t>(length) / sizeof(std::int16_t)));
}

// Opens the audio; false (and SDL's audio shut again) when there is none.
bool openAudio(AudioSpeaker::Device& device) {
  QuietStandardError quiet;
  // The terminal's restore owns the signals; SDL must not take SIGINT or SIGTERM.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // The threads SDL starts (the device's, and any watching for devices) inherit
  // this mask: they never take the outside signals, which the terminal's
  // reader acts on.
  OutsideSignalsBlocked blocked;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  SDL_AudioSpec want{};
  want.freq = kAudioSampleRate;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = 512;
  want.callback = fillAudio;
  want.userdata = &device;
  SDL_AudioSpec have{};
  // No changes allowed: SDL converts if the hardware wants another format.
  device.id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device.id == 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  // Events must reach the queue before the callback wants them: at least two buffers.
  device.schedule.latency =
      std::max<std::int64_t>(kAudioLatencyUnits, 2 * have.samples * kWaveUnitsPerSample);
  SDL_PauseAudioDevice(device.id, 0);
  return true;
}

void closeAudio(AudioSpeaker::Device& device) {
  QuietStandardError quiet;
  SDL_CloseAudioDevice(device.id);  // waits for a callback in progress
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}
#else
bool openAudio(AudioSpeaker::Device&) {
  return false;
}
void closeAudio(AudioSpeaker::Device&) {}
#endif

}  // namespace

AudioSpeaker::AudioSpeaker(std::function<void()> bell)
    : device_(std::make_unique<Device>()), bell_(std::move(bell)) {
  if (!openAudio(*device_)) device_.reset();
}

AudioSpeaker::~AudioSpeaker() {
  close();
}

bool AudioSpeaker::audible() const {
  return device_ != nullptr;
}

void AudioSpeaker::close() {
  if (!device_) return;
  closeAudio(*device_);
  device_.reset();
}

void AudioSpeaker::toneStarted(std::uint64_t step, std::uint16_t divisor, std::uint16_t) {
  // The length needs no timing here: the engine reports the tone's end (or the
  // next tone) at its step.
  if (device_) device_->add(step, WaveEventKind::Tone, divisor);
}

void AudioSpeaker::speakerOff(std::uint64_t step) {
  if (device_) device_->add(step, WaveEventKind::Off, 0);
}

void AudioSpeaker::soundStopped(std::uint64_t step) {
  if (device_) device_->add(step, WaveEventKind::Off, 0);
}

void AudioSpeaker::bell(std::uint64_t) {
  if (bell_) bell_();
}

}  // namespace vorpax
