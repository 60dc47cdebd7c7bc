#include "audio/audio_speaker.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

namespace vorpax {

namespace {

enum class DeviceState : std::uint8_t { Open, Closing, Closed, Opening };

}  // namespace

// The queue and the device's state, shared by the program's thread (which adds
// events), the audio callback (which renders them) and the speaker's thread
// (which opens, closes and rings), under one lock. SDL is called without it:
// SDL_CloseAudioDevice and SDL_PauseAudioDevice wait for a callback in
// progress, and the callback takes the lock.
struct AudioSpeaker::Device {
  std::mutex mutex;
  std::condition_variable wake;  // the speaker's thread has work
  SoundQueue queue;
  DeviceState state = DeviceState::Closed;
  bool stopping = false;
  SDL_AudioDeviceID id = 0;  // touched by one thread at a time: see keep()
  AudioSpeakerOptions options;
  BufferChoice buffer;  // by the thread that opens and closes the device
  AudioClock::time_point openedAt;
  std::uint64_t underrunsAtOpen = 0;
  std::uint64_t lateCallbacksAtOpen = 0;
  std::function<void()> bell;
  std::thread keeper;
  // Read by the callback without the lock: the frontend's hold and level.
  std::atomic<bool> held{false};
  std::atomic<std::int32_t> gain{kUnitGain};
  static constexpr std::int32_t kUnitGain = 1 << 16;

  bool open();
  void shut();
  void start();  // unpauses the callback
  void keep();
  void add(std::uint64_t step, WaveEventKind kind, std::uint16_t divisor);
};

namespace {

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
  const std::span out(reinterpret_cast<std::int16_t*>(stream),
                      static_cast<std::size_t>(length) / sizeof(std::int16_t));
  if (device->held.load(std::memory_order_relaxed)) {
    // Nothing rendered: the wave's position, and every event's place on it, wait.
    std::memset(stream, 0, static_cast<std::size_t>(length));
    return;
  }
  bool wake = false;
  {
    std::lock_guard lock(device->mutex);
    wake = renderCallback(device->queue, out, AudioClock::now());
  }
  const std::int32_t gain = device->gain.load(std::memory_order_relaxed);
  if (gain != AudioSpeaker::Device::kUnitGain) {
    for (std::int16_t& sample : out)
      sample = static_cast<std::int16_t>(sample * gain / AudioSpeaker::Device::kUnitGain);
  }
  // Only when a bell came due or the sound has just ended: never every buffer.
  if (wake) device->wake.notify_one();
}

}  // namespace

// Opens SDL's audio and the device, paused; false (and SDL's audio shut again)
// when there is none. On success the queue has been told (under the lock).
bool AudioSpeaker::Device::open() {
  const AudioClock::time_point begin = AudioClock::now();
  QuietStandardError quiet;
  // The terminal's restore owns the signals; SDL must not take SIGINT or SIGTERM.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  SDL_AudioSpec want{};
  want.freq = kAudioSampleRate;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = static_cast<Uint16>(buffer.samples);
  want.callback = fillAudio;
  want.userdata = this;
  SDL_AudioSpec have{};
  // No changes allowed: SDL converts if the hardware wants another format.
  id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (id == 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  std::lock_guard lock(mutex);
  openedAt = AudioClock::now();
  underrunsAtOpen = queue.clock.underruns;
  lateCallbacksAtOpen = queue.counters.lateCallbacks;
  deviceOpened(queue, have.samples);
  if (!queue.clock.on) queue.schedule.latency = kJitterFloorUnits;
  clockStarted(queue, AudioClock::now());
  queue.counters.lastOpenTime = AudioClock::now() - begin;
  return true;
}

// Closes the device and SDL's audio: while closed, no thread of SDL's runs.
void AudioSpeaker::Device::shut() {
  QuietStandardError quiet;
  SDL_CloseAudioDevice(id);  // waits for a callback in progress
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  id = 0;
  std::lock_guard lock(mutex);
  // A callback more than a buffer late is as good as a gap: the buffer was too tight.
  const std::uint64_t strained =
      queue.clock.underruns - underrunsAtOpen + queue.counters.lateCallbacks - lateCallbacksAtOpen;
  bufferClosed(buffer, strained, AudioClock::now() - openedAt);
}

void AudioSpeaker::Device::start() {
  SDL_PauseAudioDevice(id, 0);
}

// The speaker's thread. It alone opens and closes the device once the speaker
// is made, so SDL is never called from two threads at once, and SDL's threads
// inherit its signal mask. It sleeps on `wake` with no timeout, except for the
// moment the silence is long enough to close the device.
void AudioSpeaker::Device::keep() {
  std::unique_lock lock(mutex);
  for (;;) {
    if (stopping) return;
    if (queue.bellsDue > 0) {
      const std::uint64_t due = queue.bellsDue;
      queue.bellsDue = 0;
      lock.unlock();  // the bell writes to the terminal, which can block
      for (std::uint64_t i = 0; i < due; ++i)
        bell();
      lock.lock();
      continue;
    }
    if (state == DeviceState::Closed && !queue.waiting.empty()) {
      state = DeviceState::Opening;
      lock.unlock();
      const bool opened = open();
      lock.lock();
      if (opened) {
        // Paused, the device has rendered nothing: the waiting events take
        // their places before the first callback.
        mapWaiting(queue, AudioClock::now());
        state = DeviceState::Open;
        lock.unlock();
        start();
        lock.lock();
      } else {
        // No device after all: the sound is lost, and its bells ring at once.
        for (const WaitingEvent& event : queue.waiting) {
          if (event.kind == WaveEventKind::Bell) ++queue.bellsDue;
        }
        queue.waiting.clear();
        state = DeviceState::Closed;
      }
      continue;
    }
    if (state == DeviceState::Open && queue.idle) {
      const AudioClock::time_point closeAt = queue.idleSince + options.closeAfterSilence;
      if (AudioClock::now() >= closeAt) {
        state = DeviceState::Closing;
        lock.unlock();
        shut();
        lock.lock();
        state = DeviceState::Closed;
      } else {
        wake.wait_until(lock, closeAt);
      }
      continue;
    }
    wake.wait(lock);
  }
}

void AudioSpeaker::Device::add(std::uint64_t step, WaveEventKind kind, std::uint16_t divisor) {
  const AudioClock::time_point now = AudioClock::now();
  bool ringNow = false;
  bool wakeKeeper = false;
  {
    std::lock_guard lock(mutex);
    if (state == DeviceState::Open) {
      queueEvent(queue, step, kind, divisor, now);
    } else if (kind == WaveEventKind::Bell && queue.waiting.empty()) {
      ringNow = true;  // nothing sounds, nor will before the bell
    } else if (kind != WaveEventKind::Tone && queue.waiting.empty()) {
      // An end of sound with no sound: the closed device is silent already.
    } else {
      wakeKeeper = queue.waiting.empty() && state == DeviceState::Closed;
      queue.waiting.push_back(WaitingEvent{step, kind, divisor, now});
    }
  }
  if (wakeKeeper) wake.notify_one();
  if (ringNow && bell) bell();
}

AudioSpeaker::AudioSpeaker(std::function<void()> bell, AudioSpeakerOptions options)
    : device_(std::make_unique<Device>()), bell_(std::move(bell)) {
  device_->options = options;
  device_->buffer.samples = device_->buffer.smallest = options.bufferSamples;
  device_->bell = bell_;
  device_->queue.events.reserve(64);
  device_->queue.arrivals.reserve(64);
  if (!device_->open()) {
    device_.reset();
    return;
  }
  device_->state = DeviceState::Open;
  // Started first: from here on the speaker's thread alone calls SDL.
  device_->start();
  device_->keeper = std::thread([device = device_.get()] {
    device->keep();
    // SDL keeps per-thread data (its error message) for a thread that called
    // it; a thread SDL did not start must hand it back itself.
    SDL_TLSCleanup();
  });
}

AudioSpeaker::~AudioSpeaker() {
  close();
}

bool AudioSpeaker::audible() const {
  return device_ != nullptr;
}

bool AudioSpeaker::deviceOpen() const {
  if (!device_) return false;
  std::lock_guard lock(device_->mutex);
  return device_->state == DeviceState::Open;
}

std::int64_t AudioSpeaker::renderedSamples() const {
  if (!device_) return 0;
  std::lock_guard lock(device_->mutex);
  return device_->queue.wave.position / kWaveUnitsPerSample;
}

AudioCounters AudioSpeaker::counters() const {
  if (!device_) return {};
  std::lock_guard lock(device_->mutex);
  AudioCounters counters = device_->queue.counters;
  counters.lateEvents = device_->queue.schedule.lateEvents;
  return counters;
}

void AudioSpeaker::close() {
  if (!device_) return;
  {
    std::lock_guard lock(device_->mutex);
    device_->stopping = true;
  }
  device_->wake.notify_one();
  device_->keeper.join();
  // The speaker's thread has ended: this thread alone calls SDL now.
  if (device_->id != 0) device_->shut();
  device_.reset();
}

void AudioSpeaker::setHeld(bool held) {
  if (device_) device_->held.store(held, std::memory_order_relaxed);
}

void AudioSpeaker::setGain(double gain) {
  const auto units = static_cast<std::int32_t>(std::clamp(gain, 0.0, 1.0) * Device::kUnitGain);
  if (device_) device_->gain.store(units, std::memory_order_relaxed);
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

void AudioSpeaker::bell(std::uint64_t step) {
  if (device_) {
    device_->add(step, WaveEventKind::Bell, 0);
  } else if (bell_) {
    bell_();
  }
}

}  // namespace vorpax
