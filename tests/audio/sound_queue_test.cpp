#include "audio/sound_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vorpax {
namespace {

using namespace std::chrono_literals;

constexpr int kBuffer = kAudioBufferSamples;
const AudioClock::time_point kT0 = AudioClock::time_point{} + 1000s;

SoundQueue openQueue() {
  SoundQueue queue;
  deviceOpened(queue, kBuffer);
  return queue;
}

// A tone then the bell at the tone's end, as beep() sends them: the bell comes
// due in the very callback that renders the tone's last sample, not before.
TEST(SoundQueue, BellComesDueWithTheToneLastSample) {
  SoundQueue queue = openQueue();
  queueEvent(queue, 1000, WaveEventKind::Tone, 3977, kT0);
  queueEvent(queue, 1033, WaveEventKind::Off, 0, kT0);
  queueEvent(queue, 1033, WaveEventKind::Bell, 0, kT0);
  std::vector<std::int16_t> heard;
  std::int64_t dueAt = -1;  // samples rendered when the bell came due
  for (int call = 0; call < 40 && dueAt < 0; ++call) {
    std::vector<std::int16_t> out(kBuffer);
    renderCallback(queue, out, kT0 + call * queue.period);
    heard.insert(heard.end(), out.begin(), out.end());
    if (queue.bellsDue > 0) dueAt = static_cast<std::int64_t>(heard.size());
  }
  ASSERT_GT(dueAt, 0) << "the bell never came due";
  EXPECT_EQ(queue.bellsDue, 1u);
  std::int64_t last = -1;
  for (std::int64_t n = 0; n < static_cast<std::int64_t>(heard.size()); ++n) {
    if (heard[static_cast<std::size_t>(n)] != 0) last = n;
  }
  ASSERT_GE(last, 0) << "nothing sounded";
  EXPECT_GT(dueAt, last);            // the last sample has been rendered
  EXPECT_LE(dueAt - kBuffer, last);  // and it was in this callback's buffer
}

// A bell is never lost when the mapping moves back before it: it is moved to
// the event that moved it, in program order.
TEST(SoundQueue, BellSurvivesAMoveOfTheMapping) {
  SoundQueue queue = openQueue();
  queueEvent(queue, 5000, WaveEventKind::Tone, 3977, kT0);
  queueEvent(queue, 5100, WaveEventKind::Off, 0, kT0);
  queueEvent(queue, 5100, WaveEventKind::Bell, 0, kT0);
  // An earlier step than the mapping's: it starts afresh one latency ahead.
  queueEvent(queue, 10, WaveEventKind::Off, 0, kT0);
  ASSERT_EQ(queue.events.size(), 3u);
  EXPECT_EQ(queue.events[0].kind, WaveEventKind::Tone);
  EXPECT_EQ(queue.events[1].kind, WaveEventKind::Bell);
  EXPECT_EQ(queue.events[1].at, queue.events[2].at);
  EXPECT_EQ(queue.events[2].kind, WaveEventKind::Off);
  EXPECT_EQ(queue.arrivals.size(), queue.events.size());
}

struct CallCase {
  const char* name;
  std::chrono::nanoseconds gap;  // after the previous callback, in buffer periods below
  int periods;
  std::uint64_t late;
};

class LateCallbacks : public ::testing::TestWithParam<CallCase> {};

// A callback is late when it comes more than a buffer's time after its period.
TEST_P(LateCallbacks, CountsCallbacksMoreThanABufferLate) {
  const CallCase& c = GetParam();
  SoundQueue queue = openQueue();
  std::vector<std::int16_t> out(kBuffer);
  renderCallback(queue, out, kT0);
  renderCallback(queue, out, kT0 + c.periods * queue.period + c.gap);
  EXPECT_EQ(queue.counters.callbacks, 2u);
  EXPECT_EQ(queue.counters.lateCallbacks, c.late);
  // A reopened device's first callback follows no earlier one.
  deviceOpened(queue, kBuffer);
  renderCallback(queue, out, kT0 + 1h);
  EXPECT_EQ(queue.counters.lateCallbacks, c.late);
}

INSTANTIATE_TEST_SUITE_P(Gaps, LateCallbacks,
                         ::testing::Values(CallCase{"OnePeriod", 0ns, 1, 0},
                                           CallCase{"Early", 0ns, 0, 0},
                                           CallCase{"ExactlyABufferLate", 0ns, 2, 0},
                                           CallCase{"JustMoreThanABufferLate", 1us, 2, 1},
                                           CallCase{"FivePeriods", 0ns, 5, 1}),
                         [](const ::testing::TestParamInfo<CallCase>& info) {
                           return std::string(info.param.name);
                         });

// Each tone's latency runs from its coming to the callback that renders its
// first sample; the callback wakes the speaker's thread once when the sound
// ends, never for every silent buffer.
TEST(SoundQueue, MeasuresToneLatencyAndWakesOnceWhenIdle) {
  SoundQueue queue = openQueue();
  std::vector<std::int16_t> out(kBuffer);
  EXPECT_TRUE(renderCallback(queue, out, kT0));  // silent from the start: idle
  EXPECT_FALSE(renderCallback(queue, out, kT0 + queue.period));
  const AudioClock::time_point came = kT0 + queue.period + 1ms;
  queueEvent(queue, 100, WaveEventKind::Tone, 3977, came);
  queueEvent(queue, 107, WaveEventKind::Off, 0, came);
  EXPECT_FALSE(queue.idle);
  const std::int64_t firstBuffer = queue.events[0].at / (kBuffer * kWaveUnitsPerSample);
  std::vector<bool> woke;
  for (std::int64_t k = 2; k < 12; ++k)
    woke.push_back(renderCallback(queue, out, kT0 + k * queue.period));
  EXPECT_EQ(queue.counters.tones, 1u);
  EXPECT_EQ(queue.counters.lastLatency, kT0 + firstBuffer * queue.period - came);
  EXPECT_EQ(queue.counters.latencyMax, queue.counters.lastLatency);
  EXPECT_EQ(std::count(woke.begin(), woke.end(), true), 1);
  EXPECT_TRUE(queue.idle);
}

// Events that came while the device was shut keep their distances on the
// sample clock once it opens, and their arrival for the latency.
TEST(SoundQueue, WaitingEventsKeepTheirDistancesWhenTheDeviceOpens) {
  SoundQueue queue = openQueue();
  queue.wave.position = 12'345 * kWaveUnitsPerSample;  // where the last opening ended
  for (int i = 0; i < 16; ++i) {
    queue.waiting.push_back(
        WaitingEvent{900 + 7 * static_cast<std::uint64_t>(i), WaveEventKind::Tone, 4000, kT0});
  }
  queue.waiting.push_back(WaitingEvent{900 + 112, WaveEventKind::Off, 0, kT0});
  deviceOpened(queue, kBuffer);
  mapWaiting(queue, kT0 + 2ms);  // the opening took 2 ms
  EXPECT_TRUE(queue.waiting.empty());
  ASSERT_EQ(queue.events.size(), 17u);
  // 2 ms are 88.2 samples: the tone starts 88 samples sooner than it would have.
  EXPECT_EQ(waveUnitsOf(2ms), 88 * kWaveUnitsPerSample + kWaveUnitsPerSample / 5);
  EXPECT_EQ(queue.events[0].at,
            queue.wave.position + queue.schedule.latency - 88 * kWaveUnitsPerSample);
  for (std::size_t i = 1; i < queue.events.size(); ++i)
    EXPECT_EQ(queue.events[i].at - queue.events[0].at,
              7 * static_cast<std::int64_t>(i) * kWaveUnitsPerStep);
  EXPECT_EQ(queue.arrivals.front(), kT0);
  EXPECT_EQ(queue.schedule.lateEvents, 0u);
  EXPECT_EQ(queue.counters.opens, 2u);
}

}  // namespace
}  // namespace vorpax
