// The live speaker on a real SDL device (the disk driver, which writes to
// /dev/null at a device's pace, or the dummy one), fed in real time as the
// console feeds it: how long from a tone's program time to its first sample
// leaving the callback, how many events came after their place had been
// rendered, and how many callbacks came more than a buffer late. Also the first
// sound after a rest, on a device that was shut meanwhile and on one left open.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "audio/audio_speaker.h"

namespace vorpax {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const char* const kDrivers[] = {"disk", "dummy"};

class Driver {
 public:
  explicit Driver(std::int64_t index) {
    setenv("SDL_AUDIODRIVER", kDrivers[index], 1);
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
  }
  ~Driver() {
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
  }
  Driver(const Driver&) = delete;
  Driver& operator=(const Driver&) = delete;
};

struct Event {
  std::uint64_t step;
  bool tone;
  std::uint16_t divisor;
};

// Rounds of about a second: the explosion, a rest, thirty tones of ten steps
// back to back, a rest.
std::vector<Event> rounds(std::uint64_t start, int count) {
  std::vector<Event> events;
  std::uint64_t s = start;
  for (int r = 0; r < count; ++r) {
    for (int i = 0; i < 16; ++i)
      events.push_back({s + 7 * static_cast<std::uint64_t>(i), true,
                        static_cast<std::uint16_t>(kTimerHz / (300 + i))});
    events.push_back({s + 112, false, 0});
    s += 112 + 50;
    for (int i = 0; i < 30; ++i)
      events.push_back({s + 10 * static_cast<std::uint64_t>(i), true,
                        static_cast<std::uint16_t>(2000 + 37 * i)});
    events.push_back({s + 300, false, 0});
    s += 300 + 100;
  }
  return events;
}

Clock::time_point timeOfStep(Clock::time_point origin, std::uint64_t step) {
  return origin + std::chrono::nanoseconds(static_cast<std::int64_t>(step * kTicksPerEngineStep *
                                                                     1'000'000'000 / kTimerHz));
}

double ms(std::chrono::nanoseconds d) {
  return static_cast<double>(d.count()) / 1e6;
}

// Arg 0: the driver; arg 1: 0 sends each event at its program time, 1 as the
// console does, at the last pace deadline (1/120 s) at or before it.
void BM_AudioDeviceRealTime(benchmark::State& state) {
  Driver driver(state.range(0));
  const bool paced = state.range(1) == 1;
  AudioSpeaker speaker(nullptr, AudioSpeakerOptions{.closeAfterSilence = 1h});
  if (!speaker.audible()) {
    state.SkipWithError("no audio device");
    return;
  }
  std::chrono::nanoseconds wakeLate{0};
  for (auto _ : state) {
    const Clock::time_point origin = Clock::now();
    const std::chrono::nanoseconds pace = 1'000'000'000ns / 120;
    for (const Event& event : rounds(100, 3)) {
      const Clock::time_point programTime = timeOfStep(origin, event.step);
      const Clock::time_point sendAt =
          paced ? origin + (programTime - origin) / pace * pace : programTime;
      std::this_thread::sleep_until(sendAt);
      wakeLate = std::max(wakeLate, std::chrono::nanoseconds(Clock::now() - sendAt));
      if (event.tone) {
        speaker.toneStarted(event.step, event.divisor, 7);
      } else {
        speaker.speakerOff(event.step);
      }
    }
    std::this_thread::sleep_for(100ms);  // the last tone leaves the callback
  }
  const AudioCounters c = speaker.counters();
  state.counters["tones"] = static_cast<double>(c.tones);
  state.counters["latencyMeanMs"] =
      c.tones ? ms(c.latencyTotal) / static_cast<double>(c.tones) : 0.0;
  state.counters["latencyMaxMs"] = ms(c.latencyMax);
  state.counters["lateEvents"] = static_cast<double>(c.lateEvents);
  state.counters["lateCallbacks"] = static_cast<double>(c.lateCallbacks);
  state.counters["callbacks"] = static_cast<double>(c.callbacks);
  state.counters["senderWakeLateMaxMs"] = ms(wakeLate);
}
BENCHMARK(BM_AudioDeviceRealTime)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"driver", "paced"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The first tone after a rest of 400 ms, five times: arg 1 is 1 where the
// speaker shuts the device after 200 ms of silence (and so opens it again for
// the tone), 0 where it keeps it open. The latency runs from the tone's program
// time (when it is sent) to its first sample leaving the callback.
void BM_AudioFirstToneAfterRest(benchmark::State& state) {
  Driver driver(state.range(0));
  const bool shut = state.range(1) == 1;
  AudioSpeaker speaker(nullptr, AudioSpeakerOptions{.closeAfterSilence = shut ? 200ms : 1h});
  if (!speaker.audible()) {
    state.SkipWithError("no audio device");
    return;
  }
  std::chrono::nanoseconds total{0};
  std::chrono::nanoseconds worst{0};
  int closedBefore = 0;
  constexpr int kTones = 5;
  for (auto _ : state) {
    const Clock::time_point origin = Clock::now();
    std::uint64_t step = 100;
    for (int i = 0; i < kTones; ++i) {
      step += 400 * kTimerHz / 1000 / kTicksPerEngineStep;  // 400 ms on
      std::this_thread::sleep_until(timeOfStep(origin, step));
      if (!speaker.deviceOpen()) ++closedBefore;
      const std::uint64_t tonesBefore = speaker.counters().tones;
      speaker.toneStarted(step, 3977, 20);
      speaker.speakerOff(step + 20);
      while (speaker.counters().tones == tonesBefore)
        std::this_thread::sleep_for(1ms);
      const std::chrono::nanoseconds latency = speaker.counters().lastLatency;
      total += latency;
      worst = std::max(worst, latency);
      step += 20;
    }
  }
  const AudioCounters c = speaker.counters();
  state.counters["latencyMeanMs"] = ms(total) / kTones;
  state.counters["latencyMaxMs"] = ms(worst);
  state.counters["closedBefore"] = closedBefore;
  state.counters["opens"] = static_cast<double>(c.opens);
  state.counters["lastOpenMs"] = ms(c.lastOpenTime);
  state.counters["lateEvents"] = static_cast<double>(c.lateEvents);
}
BENCHMARK(BM_AudioFirstToneAfterRest)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"driver", "shut"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace vorpax
