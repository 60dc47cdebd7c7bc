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

// A callback is late when it comes more than a buffer's time after its period,
// once the stream has started: the second callback of an opening may wait for
// the sound server's sink to start, a second or two, and is not judged.
TEST_P(LateCallbacks, CountsCallbacksMoreThanABufferLate) {
  const CallCase& c = GetParam();
  SoundQueue queue = openQueue();
  std::vector<std::int16_t> out(kBuffer);
  renderCallback(queue, out, kT0);
  const AudioClock::time_point started = kT0 + 1500ms;
  renderCallback(queue, out, started);
  EXPECT_EQ(queue.counters.lateCallbacks, 0u);
  EXPECT_EQ(queue.clock.underruns, 0u);
  renderCallback(queue, out, started + c.periods * queue.period + c.gap);
  EXPECT_EQ(queue.counters.callbacks, 3u);
  EXPECT_EQ(queue.counters.lateCallbacks, c.late);
  // A reopened device's first callbacks follow no earlier one.
  deviceOpened(queue, kBuffer);
  renderCallback(queue, out, kT0 + 1h);
  renderCallback(queue, out, kT0 + 2h);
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

namespace vorpax {
namespace {

using namespace std::chrono_literals;

constexpr int kSpeakerBuffer = kSpeakerBufferSamples;
const AudioClock::time_point kStart = AudioClock::time_point{} + 5000s;

// Real time of an engine step, program time 0 being kStart.
AudioClock::time_point timeOfStep(std::uint64_t step) {
  return kStart + std::chrono::nanoseconds(static_cast<std::int64_t>(step) * 2048 * 1'000'000'000 /
                                           1'193'180);
}

// A queue on the render clock, its device opened at kStart.
SoundQueue clockQueue() {
  SoundQueue queue;
  queue.schedule.latency = kJitterFloorUnits;
  deviceOpened(queue, kSpeakerBuffer);
  clockStarted(queue, kStart);
  return queue;
}

// A run of seven steps at step 100, each event at its time, and the device's
// callbacks, a period apart from kStart, for `callingFor` of real time.
void playShortRun(SoundQueue& queue, std::chrono::nanoseconds callingFor) {
  queueEvent(queue, 100, WaveEventKind::Tone, 3977, timeOfStep(100));
  queueEvent(queue, 107, WaveEventKind::Off, 0, timeOfStep(107));
  std::vector<std::int16_t> out(kSpeakerBuffer);
  for (int k = 0; k * queue.period < callingFor; ++k)
    renderCallback(queue, out, kStart + k * queue.period);
}

// A device that a sound server pulls in bursts: every `burst` periods it asks
// for `burst` buffers at once, and runs `ahead` buffers ahead of real time.
struct BurstyDevice {
  int burst = 1;
  int ahead = 2;
  std::int64_t calls = 0;
  // Renders what the device has asked for by real time t.
  void runUntil(SoundQueue& queue, AudioClock::time_point t) {
    std::vector<std::int16_t> out(kSpeakerBuffer);
    for (;;) {
      // Callback k renders buffer k; it comes when real time reaches buffer k - ahead,
      // rounded down to the burst.
      const std::int64_t due = (calls - ahead) / burst * burst;
      const AudioClock::time_point at = kStart + std::max<std::int64_t>(0, due) * queue.period;
      if (at > t) return;
      renderCallback(queue, out, at);
      ++calls;
    }
  }
};

struct BurstCase {
  const char* name;
  int burst;
  int ahead;
};

class RenderClockBursts : public ::testing::TestWithParam<BurstCase> {};

// Explosions (sixteen tones of seven steps and the end) as the console sends
// them, up to a pace interval before their program time, to a device that runs
// ahead of real time by several buffers and renders in bursts: every event
// finds its place still ahead of the render, the runs keep their lengths, and
// each run starts at most the render's lead and 3 ms after its program time.
TEST_P(RenderClockBursts, NoEventComesAfterItsPlaceWasRendered) {
  const BurstCase& c = GetParam();
  SoundQueue queue = clockQueue();
  BurstyDevice device{c.burst, c.ahead};
  const std::int64_t lead = c.ahead * kSpeakerBuffer * kWaveUnitsPerSample;
  constexpr auto kPace = std::chrono::nanoseconds(1'000'000'000 / 120);
  for (std::uint64_t start : {600u, 1900u, 3333u}) {
    std::int64_t first = 0;
    for (std::uint64_t i = 0; i <= 16; ++i) {
      const std::uint64_t step = start + 7 * i;
      // Sent when program time reached it: the pacer's deadline at or before it.
      const auto sent = kStart + (timeOfStep(step) - kStart) / kPace * kPace;
      device.runUntil(queue, sent);
      queueEvent(queue, step, i < 16 ? WaveEventKind::Tone : WaveEventKind::Off, 3977, sent);
      const std::int64_t at = queue.events.back().at;
      if (i == 0) {
        first = at;
        const std::int64_t programTime = waveUnitsAt(timeOfStep(step));
        EXPECT_LE(at - programTime, lead + kWaveUnitsPerSample + 3 * kUnitsPerSecond / 1000);
      }
      EXPECT_EQ(at - first, static_cast<std::int64_t>(7 * i) * kWaveUnitsPerStep);
    }
    device.runUntil(queue, timeOfStep(start + 200));
  }
  EXPECT_EQ(queue.schedule.lateEvents, 0u);
  EXPECT_EQ(queue.clock.underruns, 0u);
}

INSTANTIATE_TEST_SUITE_P(Devices, RenderClockBursts,
                         ::testing::Values(BurstCase{"TwoBuffersAhead", 1, 2},
                                           BurstCase{"FourAheadInBurstsOfTwo", 2, 4},
                                           BurstCase{"SixAheadInBurstsOfThree", 3, 6}),
                         [](const ::testing::TestParamInfo<BurstCase>& info) {
                           return std::string(info.param.name);
                         });

// A sound server asks a new stream for the buffers it holds either at once or
// a period apart, and starts playing once it holds them; pulseaudio does
// either from one opening to the next. The run queued as the device opens
// sounds at the same real time on both, whole.
TEST(RenderClock, AnOpeningsRunSoundsAlikeWhetherItsBuffersAreAskedAtOnceOrApart) {
  constexpr auto kOpenedAt = 5ms;  // after kStart
  struct Heard {
    AudioClock::time_point start;
    std::int64_t length = 0;
  };
  auto play = [&](bool apart) {
    SoundQueue queue = clockQueue();
    const AudioClock::time_point opened = kStart + kOpenedAt;
    queueEvent(queue, 10, WaveEventKind::Tone, 3977, opened);
    queueEvent(queue, 17, WaveEventKind::Off, 0, opened);
    // Callbacks until the run has been rendered, each at the time the device asks.
    std::vector<std::int16_t> heard;
    std::vector<std::int16_t> out(kSpeakerBuffer);
    for (int k = 0; k < 12; ++k) {
      const int period = apart ? k : std::max(0, k - 1);
      renderCallback(queue, out, opened + period * queue.period);
      heard.insert(heard.end(), out.begin(), out.end());
    }
    EXPECT_TRUE(queue.events.empty());
    const auto first = std::find_if(heard.begin(), heard.end(), [](auto v) { return v != 0; });
    const auto last = std::find_if(heard.rbegin(), heard.rend(), [](auto v) { return v != 0; });
    // The stream plays its first sample once it holds two buffers.
    const AudioClock::time_point playing = opened + (apart ? queue.period : 0ns);
    const auto sample = std::chrono::nanoseconds(1'000'000'000) / kAudioSampleRate;
    return Heard{playing + (first - heard.begin()) * sample,
                 (heard.rend() - last) - (first - heard.begin())};
  };
  const Heard together = play(false);
  const Heard apart = play(true);
  using Milliseconds = std::chrono::duration<double, std::milli>;
  EXPECT_NEAR(Milliseconds(apart.start - together.start).count(), 0.0, 0.05);
  EXPECT_EQ(apart.length, together.length);
}

// An event that comes late grows the jitter buffer at once to its lateness and
// the floor; the next run starts that much later; between runs the buffer
// shrinks back by 1 ms a second, never below its floor. A run in progress
// keeps its mapping whatever the buffer does.
TEST(RenderClock, JitterBufferGrowsAtOnceAndShrinksSlowly) {
  SoundQueue queue = clockQueue();
  queueEvent(queue, 100, WaveEventKind::Tone, 3977, timeOfStep(100));
  const std::int64_t first = queue.events.back().at;
  // The run's next event comes 20 ms after its program time.
  queueEvent(queue, 107, WaveEventKind::Tone, 3977, timeOfStep(107) + 20ms);
  EXPECT_EQ(queue.events.back().at, first + 7 * kWaveUnitsPerStep);
  // Its whole lateness: the origin is the run's first tone's, which a tone
  // within the run does not move.
  const std::int64_t grown = queue.schedule.latency;
  EXPECT_NEAR(static_cast<double>(grown),
              static_cast<double>(waveUnitsOf(20ms) + kJitterFloorUnits),
              static_cast<double>(kWaveUnitsPerSample));
  queueEvent(queue, 114, WaveEventKind::Off, 0, timeOfStep(114));
  std::vector<std::int16_t> out(kSpeakerBuffer);
  for (int k = 0; k < 200; ++k)
    renderCallback(queue, out, kStart + k * queue.period);
  ASSERT_TRUE(queue.events.empty());
  // Three seconds later, a new run: 3 ms less.
  const std::uint64_t later = 100 + 3 * 1'193'180 / 2048;
  queueEvent(queue, later, WaveEventKind::Tone, 3977, timeOfStep(later));
  EXPECT_NEAR(static_cast<double>(queue.schedule.latency),
              static_cast<double>(grown - 3 * waveUnitsOf(1ms)),
              static_cast<double>(waveUnitsOf(100us)));
  // An hour of quiet: back to the floor.
  queue.events.clear();
  queue.wave.sounding = false;
  const std::uint64_t hourLater = later + std::uint64_t{3600} * 1'193'180 / 2048;
  queueEvent(queue, hourLater, WaveEventKind::Tone, 3977, timeOfStep(hourLater));
  EXPECT_EQ(queue.schedule.latency, kJitterFloorUnits);
  EXPECT_EQ(queue.schedule.lateEvents, 0u);
}

// A run's later tones come up to a pace interval before their time (the pacer
// hands on every event near enough at once); only a run's first tone, which
// comes at its own time, tells where program time lies: an early one within a
// run does not make the next run's start look late, nor grow the buffer.
TEST(RenderClock, EarlyTonesWithinARunLeaveTheOriginAlone) {
  SoundQueue queue = clockQueue();
  queueEvent(queue, 100, WaveEventKind::Tone, 3977, timeOfStep(100));
  const std::int64_t origin = queue.clock.origin;
  queueEvent(queue, 104, WaveEventKind::Tone, 3000, timeOfStep(104) - 8ms);
  queueEvent(queue, 107, WaveEventKind::Off, 0, timeOfStep(107) - 8ms);
  EXPECT_EQ(queue.clock.origin, origin);
  std::vector<std::int16_t> out(kSpeakerBuffer);
  for (int k = 0; !queue.events.empty() || queue.wave.sounding; ++k)
    renderCallback(queue, out, kStart + k * queue.period);
  // The next run, 200 ms after the first, at its own time.
  queueEvent(queue, 217, WaveEventKind::Tone, 3977, timeOfStep(217));
  EXPECT_EQ(queue.schedule.latency, kJitterFloorUnits);
}

// A run's first tone that comes 12 ms late, three seconds after one that came
// at its time: the origin has forgotten 3 ms of the earlier one, so the jitter
// buffer grows by the rest, and the runs after it keep that timing.
TEST(RenderClock, ALateStartSecondsAfterAnOnTimeOneGrowsTheBuffer) {
  SoundQueue queue = clockQueue();
  playShortRun(queue, 3s);
  ASSERT_TRUE(queue.events.empty());
  const std::uint64_t later = 100 + 3 * 1'193'180 / 2048;
  queueEvent(queue, later, WaveEventKind::Tone, 3977, timeOfStep(later) + 12ms);
  EXPECT_NEAR(static_cast<double>(queue.schedule.latency),
              static_cast<double>(kJitterFloorUnits + waveUnitsOf(9ms)),
              static_cast<double>(waveUnitsOf(100us)));
}

// Program time that stood still (a pause, a hold) makes every later event look
// late by as much: past 100 ms that moves the origin at the next run instead
// of growing the jitter buffer.
TEST(RenderClock, ProgramTimeStandingStillMovesTheOriginNotTheBuffer) {
  SoundQueue queue = clockQueue();
  playShortRun(queue, 1s);
  ASSERT_TRUE(queue.events.empty());
  const auto heldFor = 1500ms;  // after the callbacks above
  queueEvent(queue, 200, WaveEventKind::Tone, 3977, timeOfStep(200) + heldFor);
  EXPECT_EQ(queue.schedule.latency, kJitterFloorUnits);
  // The run lands the render's lead and the floor after it came, on a whole sample.
  const std::int64_t landing =
      waveUnitsAt(timeOfStep(200) + heldFor) + kJitterFloorUnits + queue.clock.lead;
  EXPECT_EQ(queue.events.back().at,
            (landing + kWaveUnitsPerSample - 1) / kWaveUnitsPerSample * kWaveUnitsPerSample);
}

// The window's beep sends its end with its start, 117 steps ahead: only tones
// tell where program time lies, so the end moves neither the origin nor the
// jitter buffer, and a tone at its time during the beep is on time.
TEST(RenderClock, AnEndSentAheadLeavesTheTimingAlone) {
  SoundQueue queue = clockQueue();
  queueEvent(queue, 100, WaveEventKind::Tone, 1331, timeOfStep(100));
  const std::int64_t origin = queue.clock.origin;
  EXPECT_EQ(origin, waveUnitsAt(timeOfStep(100)) - 100 * kWaveUnitsPerStep);
  queueEvent(queue, 217, WaveEventKind::Off, 0, timeOfStep(100));
  EXPECT_EQ(queue.clock.origin, origin);
  queueEvent(queue, 150, WaveEventKind::Tone, 3977, timeOfStep(150));
  EXPECT_EQ(queue.schedule.latency, kJitterFloorUnits);
}

// A burst of callbacks that ends more than a buffer behind the render's lead
// says the device ran dry; callbacks on time, bursts that catch up, and the
// first of an opening do not.
TEST(RenderClock, CountsTheCallbacksThatFellBehindRealTime) {
  SoundQueue queue = clockQueue();
  std::vector<std::int16_t> out(kSpeakerBuffer);
  renderCallback(queue, out, kStart);
  renderCallback(queue, out, kStart);  // the stream is filled with two at once
  for (int k = 1; k <= 10; ++k)
    renderCallback(queue, out, kStart + k * queue.period);
  EXPECT_EQ(queue.clock.underruns, 0u);
  renderCallback(queue, out, kStart + 13 * queue.period);  // two periods late
  EXPECT_EQ(queue.clock.underruns, 0u);                    // judged where its burst ends
  for (int k = 14; k <= 20; ++k)
    renderCallback(queue, out, kStart + k * queue.period);
  EXPECT_EQ(queue.clock.underruns, 1u);  // and counted once
  deviceOpened(queue, kSpeakerBuffer);
  clockStarted(queue, kStart + 1h);
  renderCallback(queue, out, kStart + 1h + 50ms);
  EXPECT_EQ(queue.clock.underruns, 1u);
}

struct ChoiceCase {
  const char* name;
  int samples;  // before
  std::uint64_t underruns;
  std::chrono::seconds calmBefore;
  std::chrono::seconds openFor;
  int expected;
};

class BufferChoices : public ::testing::TestWithParam<ChoiceCase> {};

// An opening that ran dry doubles the next one's buffer, up to 2048 samples;
// 30 s of calm halve it, down to the first buffer.
TEST_P(BufferChoices, GrowAtOnceAndShrinkAfterACalm) {
  const ChoiceCase& c = GetParam();
  BufferChoice choice;
  choice.samples = c.samples;
  choice.calm = c.calmBefore;
  bufferClosed(choice, c.underruns, c.openFor);
  EXPECT_EQ(choice.samples, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Openings, BufferChoices,
    ::testing::Values(ChoiceCase{"CalmStays", 1024, 0, 0s, 2s, 1024},
                      ChoiceCase{"RanDryDoubles", 1024, 1, 0s, 2s, 2048},
                      ChoiceCase{"AtMostTheLargest", 2048, 5, 0s, 2s, 2048},
                      ChoiceCase{"ShortCalmKeepsTheLarger", 2048, 0, 20s, 2s, 2048},
                      ChoiceCase{"LongCalmHalves", 2048, 0, 29s, 2s, 1024},
                      ChoiceCase{"NeverBelowTheFirst", 1024, 0, 60s, 2s, 1024}),
    [](const ::testing::TestParamInfo<ChoiceCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vorpax
