// The tone engine's cost per step boundary, run in one go and one boundary at a
// time, and the explosion's sixteen requests on a headless console.

#include <benchmark/benchmark.h>

#include "console/console.h"
#include "console/sound.h"
#include "headless/headless.h"
#include "headless/headless_platform.h"

namespace vorpax {
namespace {

constexpr std::uint64_t kSteps = 10'000;

// Counts what the engine reports without storing it.
class CountingSpeaker final : public Speaker {
 public:
  void toneStarted(std::uint64_t, std::uint16_t, std::uint16_t) override { ++events; }
  void speakerOff(std::uint64_t) override { ++events; }
  void soundStopped(std::uint64_t) override { ++events; }
  void bell(std::uint64_t) override { ++events; }
  std::uint64_t events = 0;
};

// Two long tones covering all 10 000 boundaries, run to the end in one call.
void BM_EngineLongTonesInOneCall(benchmark::State& state) {
  CountingSpeaker speaker;
  for (auto _ : state) {
    ToneEngine engine;
    queueTone(engine, {3'977, 5'000});
    queueTone(engine, {3'787, 5'000});
    runEngineTo(engine, kSteps, speaker);
    benchmark::DoNotOptimize(engine);
  }
  state.counters["steps"] = benchmark::Counter(static_cast<double>(kSteps) * state.iterations(),
                                               benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EngineLongTonesInOneCall);

// The same tones, the engine run one boundary at a time (as program time creeps on).
void BM_EngineLongTonesStepByStep(benchmark::State& state) {
  CountingSpeaker speaker;
  for (auto _ : state) {
    ToneEngine engine;
    queueTone(engine, {3'977, 5'000});
    queueTone(engine, {3'787, 5'000});
    for (std::uint64_t k = 1; k <= kSteps; ++k)
      runEngineTo(engine, k, speaker);
    benchmark::DoNotOptimize(engine);
  }
  state.counters["steps"] = benchmark::Counter(static_cast<double>(kSteps) * state.iterations(),
                                               benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EngineLongTonesStepByStep);

// Explosion-length tones (7 steps) kept queued for 10 000 boundaries, one at a time:
// a tone change every seventh step.
void BM_EngineShortTonesStepByStep(benchmark::State& state) {
  CountingSpeaker speaker;
  for (auto _ : state) {
    ToneEngine engine;
    for (std::uint64_t k = 1; k <= kSteps; ++k) {
      while (engine.queued < kToneQueueCapacity)
        queueTone(engine, {3'977, 7});
      runEngineTo(engine, k, speaker);
    }
    benchmark::DoNotOptimize(engine);
  }
  state.counters["steps"] = benchmark::Counter(static_cast<double>(kSteps) * state.iterations(),
                                               benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EngineShortTonesStepByStep);

// The sixteen tone(f, 0.21) requests of an explosion, each waiting in virtual time,
// then the sweep is cut off so that every iteration starts from an idle engine.
void BM_ExplosionRequests(benchmark::State& state) {
  Keyboard keyboard;
  HeadlessPlatform headless{keyboard};
  CountingSpeaker speaker;
  Console console{Platform{headless.display, speaker, headless.pacer, *headless.files,
                           *headless.system, headless},
                  keyboard};
  for (auto _ : state) {
    for (int f = 300; f <= 315; ++f)
      tone(console, f, 0.21f);
    stopSound(console);
  }
  benchmark::DoNotOptimize(speaker.events);
  state.counters["requests"] =
      benchmark::Counter(16.0 * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ExplosionRequests);

}  // namespace
}  // namespace vorpax
