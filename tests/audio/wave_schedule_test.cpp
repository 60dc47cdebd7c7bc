#include "audio/wave_schedule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace vorpax {
namespace {

constexpr std::int64_t kBlock = 512 * kWaveUnitsPerSample;

TEST(WaveSchedule, FirstEventLandsOneLatencyAheadOfTheAudio) {
  WaveSchedule schedule;
  EXPECT_EQ(scheduleStep(schedule, 5000, 7 * kBlock, true), 7 * kBlock + kAudioLatencyUnits);
}

// Once anchored, steps are whole steps apart on the sample clock, whatever
// position the audio has reached when each event comes in.
TEST(WaveSchedule, LaterStepsKeepTheirExactDistance) {
  WaveSchedule schedule;
  const std::int64_t first = scheduleStep(schedule, 100, 0, true);
  std::int64_t rendered = 0;
  for (std::uint64_t k = 1; k <= 16; ++k) {
    rendered += kBlock / 3;  // the audio moves on unevenly meanwhile
    EXPECT_EQ(scheduleStep(schedule, 100 + 7 * k, rendered, false),
              first + static_cast<std::int64_t>(7 * k) * kWaveUnitsPerStep);
  }
}

TEST(WaveSchedule, LateEventMovesTheMappingToOneLatencyAhead) {
  WaveSchedule schedule;
  scheduleStep(schedule, 0, 0, true);
  // Ten steps later in program time, but the audio went a second further.
  const std::int64_t rendered = kAudioSampleRate * kWaveUnitsPerSample;
  EXPECT_EQ(scheduleStep(schedule, 10, rendered, false), rendered + kAudioLatencyUnits);
  EXPECT_EQ(scheduleStep(schedule, 17, rendered, false),
            rendered + kAudioLatencyUnits + 7 * kWaveUnitsPerStep);
}

TEST(WaveSchedule, DriftAheadIsCorrectedOnlyWhileSilent) {
  const std::uint64_t farStep = 1000;  // far ahead of an audio clock that stood still
  {
    WaveSchedule schedule;
    scheduleStep(schedule, 0, 0, true);
    EXPECT_EQ(scheduleStep(schedule, farStep, 0, false),
              kAudioLatencyUnits + static_cast<std::int64_t>(farStep) * kWaveUnitsPerStep);
  }
  {
    WaveSchedule schedule;
    scheduleStep(schedule, 0, 0, true);
    EXPECT_EQ(scheduleStep(schedule, farStep, 0, true), kAudioLatencyUnits);
  }
  {
    WaveSchedule schedule;  // a little ahead is no drift
    scheduleStep(schedule, 0, 0, true);
    EXPECT_EQ(scheduleStep(schedule, 20, 0, true), kAudioLatencyUnits + 20 * kWaveUnitsPerStep);
  }
}

}  // namespace
}  // namespace vorpax

namespace vorpax {
namespace {

TEST(WaveSchedule, LateEventsAreCountedAndOnTimeOnesAreNot) {
  WaveSchedule schedule;
  scheduleStep(schedule, 0, 0, true);
  scheduleStep(schedule, 7, 0, false);       // the audio stood still: on time
  scheduleStep(schedule, 14, kBlock, true);  // the first block passed: still ahead
  EXPECT_EQ(schedule.lateEvents, 0u);
  const std::int64_t second = kAudioSampleRate * kWaveUnitsPerSample;
  scheduleStep(schedule, 21, second, false);  // its place was rendered long ago
  scheduleStep(schedule, 28, second, false);  // on the new mapping: on time
  scheduleStep(schedule, 10'000, 0, true);    // drifted far ahead: moved, not late
  // Rendered past while all was silent: a new run starts, nothing was broken.
  EXPECT_EQ(scheduleStep(schedule, 10'007, 4 * second, true), 4 * second + kAudioLatencyUnits);
  EXPECT_EQ(schedule.lateEvents, 1u);
}

struct WaitCase {
  const char* name;
  std::int64_t waited;    // wave units since the event came
  std::int64_t expected;  // its place after the position the device starts from
};

class AnchorAfterWait : public ::testing::TestWithParam<WaitCase> {};

// After a (re)opening the event keeps the latency of a device left open where
// the opening was quick, and otherwise starts with the device's first sample.
TEST_P(AnchorAfterWait, StartsAsSoonAsTheDeviceCanPlayIt) {
  const WaitCase& c = GetParam();
  WaveSchedule schedule;
  scheduleStep(schedule, 50, 0, true);  // an old run, before the device was shut
  const std::int64_t start = 3 * kBlock;
  EXPECT_EQ(anchorAfterWait(schedule, 4000, start, c.waited), start + c.expected);
  // Later steps lie whole steps after it, whatever the old run's mapping was.
  EXPECT_EQ(scheduleStep(schedule, 4007, start, false), start + c.expected + 7 * kWaveUnitsPerStep);
  EXPECT_EQ(schedule.lateEvents, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Waits, AnchorAfterWait,
    ::testing::Values(WaitCase{"NoWait", 0, kAudioLatencyUnits},
                      WaitCase{"AHundredSamplesAndABit", 100 * kWaveUnitsPerSample + 17,
                               kAudioLatencyUnits - 100 * kWaveUnitsPerSample},
                      WaitCase{"TheWholeLatency", kAudioLatencyUnits, 0},
                      WaitCase{"ASecond", kAudioSampleRate* kWaveUnitsPerSample, 0}),
    [](const ::testing::TestParamInfo<WaitCase>& info) { return std::string(info.param.name); });

// The latency bound, measured on a simulated device: its callback renders a
// buffer every buffer's time, at some phase to program time, and returns at
// once; events come as the console sends them. Wave units measure real time
// too (kWaveUnitsPerSample of them a sample), program time 0 being time 0.
enum class Arrival : std::uint8_t {
  OnTime,            // each event at its program time
  PacedLikeConsole,  // at the last pace deadline (1/120 s) at or before it
  SlightlyLate,      // up to 2 ms after its program time, unevenly
};

struct BoundCase {
  const char* name;
  int bufferSamples;
  Arrival arrival;
};

constexpr std::int64_t kUnitsPerSecond = kAudioSampleRate * kWaveUnitsPerSample;
constexpr std::int64_t kPaceUnits = (kTimerHz / 120) * kWaveUnitsPerTick;  // 1/120 s

std::int64_t arrivalOf(Arrival arrival, std::int64_t programTime, int index) {
  switch (arrival) {
    case Arrival::OnTime:
      return programTime;
    case Arrival::PacedLikeConsole:
      return programTime / kPaceUnits * kPaceUnits;
    case Arrival::SlightlyLate:
      return programTime + (index % 3) * kUnitsPerSecond / 1000;
  }
  return programTime;
}

class LatencyBound : public ::testing::TestWithParam<BoundCase> {};

// The explosion (sixteen tones of seven steps and the end) starting at every
// phase of the callback and of the pacer: no event comes after its place has
// been rendered, and each one's first sample leaves the callback at most 25 ms
// after its program time.
TEST_P(LatencyBound, EveryEventLeavesTheCallbackWithin25Milliseconds) {
  const BoundCase& c = GetParam();
  const std::int64_t buffer = c.bufferSamples * kWaveUnitsPerSample;  // also its period
  const std::int64_t bound = kUnitsPerSecond / 40;
  std::int64_t worst = 0;
  std::uint64_t late = 0;
  for (int phaseSixteenth = 0; phaseSixteenth < 16; ++phaseSixteenth) {
    const std::int64_t phase = buffer * phaseSixteenth / 16;        // of the first callback
    for (std::uint64_t start = 2000; start < 2000 + 16; ++start) {  // the pacer's phase
      WaveSchedule schedule;
      schedule.latency = latencyForBuffer(c.bufferSamples);
      for (int i = 0; i <= 16; ++i) {
        const std::uint64_t step = start + 7 * static_cast<std::uint64_t>(i);
        const std::int64_t programTime = static_cast<std::int64_t>(step) * kWaveUnitsPerStep;
        const std::int64_t arrival = arrivalOf(c.arrival, programTime, i);
        // Callback k runs at phase + k buffers and renders the k-th buffer.
        const std::int64_t calls = arrival < phase ? 0 : (arrival - phase) / buffer + 1;
        const std::int64_t at = scheduleStep(schedule, step, calls * buffer, i == 0);
        const std::int64_t leaves = phase + (at / buffer) * buffer;
        worst = std::max(worst, leaves - programTime);
      }
      late += schedule.lateEvents;
    }
  }
  EXPECT_EQ(late, 0u);
  EXPECT_LE(worst, bound) << "worst " << worst * 1000.0 / kUnitsPerSecond << " ms";
  RecordProperty("worstMicroseconds", static_cast<int>(worst * 1'000'000 / kUnitsPerSecond));
}

INSTANTIATE_TEST_SUITE_P(
    Devices, LatencyBound,
    ::testing::Values(
        BoundCase{"OnTime", kAudioBufferSamples, Arrival::OnTime},
        BoundCase{"PacedLikeTheConsole", kAudioBufferSamples, Arrival::PacedLikeConsole},
        BoundCase{"SlightlyLate", kAudioBufferSamples, Arrival::SlightlyLate},
        BoundCase{"HalfBuffersPaced", kAudioBufferSamples / 2, Arrival::PacedLikeConsole}),
    [](const ::testing::TestParamInfo<BoundCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vorpax
