#include "audio/square_wave.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace vorpax {
namespace {

constexpr std::int16_t kAmplitude = 5000;

std::int64_t samplesAt(std::int64_t units) {
  return units / kWaveUnitsPerSample;
}

std::vector<std::int16_t> render(const std::vector<WaveEvent>& events, std::size_t count) {
  SquareWave wave;
  std::vector<std::int16_t> out(count);
  EXPECT_EQ(renderSquareWave(wave, events, out, kAmplitude), events.size());
  return out;
}

// The wave's edges in samples, to a fraction: a sample that holds an edge is
// the average of the two levels, which tells where in it the edge lies.
std::vector<double> edgesOf(const std::vector<std::int16_t>& samples) {
  std::vector<double> edges;
  std::size_t first = 0;
  while (first < samples.size() && samples[first] == 0)
    ++first;
  std::size_t end = first;  // one past the last sounding sample
  while (end < samples.size() && samples[end] != 0)
    ++end;
  if (end == first) return edges;
  int level = samples[first] > 0 ? 1 : -1;  // the wave starts high, from a sample boundary
  // The last sounding sample holds the cut, not an edge, when silence follows it.
  const std::size_t last = end < samples.size() ? end - 1 : end;
  for (std::size_t n = first + 1; n < last; ++n) {
    const int v = samples[n];
    if (v == level * kAmplitude) continue;
    if (v == -level * kAmplitude) {
      edges.push_back(static_cast<double>(n));
    } else {
      // Part of the sample at the old level, the rest at the new one.
      const double oldShare = (1.0 + level * static_cast<double>(v) / kAmplitude) / 2.0;
      edges.push_back(static_cast<double>(n) + oldShare);
    }
    level = -level;
  }
  return edges;
}

double frequencyOfHalfCycle(double samples) {
  return kAudioSampleRate / (2.0 * samples);
}

double toneFrequency(std::uint16_t divisor) {
  return static_cast<double>(kTimerHz) / divisor;
}

// The explosion: sixteen tones of 300..315 Hz, seven steps each, back to back.
TEST(SquareWave, ExplosionSweepChangesPitchAtEdgesWithoutGap) {
  std::vector<WaveEvent> events;
  std::vector<std::uint16_t> divisors;
  for (int k = 0; k < 16; ++k) {
    divisors.push_back(static_cast<std::uint16_t>(kTimerHz / (300 + k)));
    events.push_back({k * 7 * kWaveUnitsPerStep, WaveEventKind::Tone, divisors.back()});
  }
  const std::int64_t off = 112 * kWaveUnitsPerStep;
  events.push_back({off, WaveEventKind::Off, 0});
  const std::vector<std::int16_t> samples = render(events, 10'000);

  // Sound from the first sample to the one holding the end, silence after.
  const std::int64_t last = samplesAt(off);
  for (std::int64_t n = 0; n < static_cast<std::int64_t>(samples.size()); ++n) {
    if (n <= last) {
      ASSERT_NE(samples[n], 0) << "gap at sample " << n;
    } else {
      ASSERT_EQ(samples[n], 0) << "sound after the end at sample " << n;
    }
  }

  // Every half-cycle has the length of the tone in force at the edge it starts
  // from: a new pitch waits for an edge and no pulse is ever shortened.
  const std::vector<double> edges = edgesOf(samples);
  ASSERT_GT(edges.size(), 100u);
  std::vector<int> halfCyclesOfTone(16, 0);
  for (std::size_t i = 0; i + 1 < edges.size(); ++i) {
    const double start = edges[i] * kWaveUnitsPerSample;
    int tone = 0;
    while (tone + 1 < 16 && events[tone + 1].at <= start + 1)
      ++tone;
    const double measured = frequencyOfHalfCycle(edges[i + 1] - edges[i]);
    EXPECT_NEAR(measured, toneFrequency(divisors[tone]), 0.01) << "half-cycle " << i;
    ++halfCyclesOfTone[tone];
  }
  for (int k = 0; k < 16; ++k)
    EXPECT_GE(halfCyclesOfTone[k], 6) << "tone " << k << " hardly sounded";
}

// tone(55, 1): 33 steps of about 55 Hz, cut at its end.
TEST(SquareWave, FiftyFiveHertzToneLastsThirtyThreeSteps) {
  const std::uint16_t divisor = 21'694;
  const std::int64_t start = 1000 * kWaveUnitsPerSample;
  const std::int64_t off = start + 33 * kWaveUnitsPerStep;
  const std::vector<std::int16_t> samples =
      render({{start, WaveEventKind::Tone, divisor}, {off, WaveEventKind::Off, 0}}, 5000);

  std::int64_t first = -1;
  std::int64_t lastSounding = -1;
  for (std::int64_t n = 0; n < static_cast<std::int64_t>(samples.size()); ++n) {
    if (samples[n] == 0) continue;
    if (first < 0) first = n;
    lastSounding = n;
  }
  EXPECT_EQ(first, 1000);
  EXPECT_EQ(lastSounding, samplesAt(off));  // 33 steps are 2497.9 samples
  EXPECT_NEAR(33 * 2048.0 / kTimerHz * kAudioSampleRate, 2497.9, 0.05);

  const std::vector<double> edges = edgesOf(samples);
  ASSERT_GE(edges.size(), 3u);
  for (std::size_t i = 0; i + 1 < edges.size(); ++i) {
    EXPECT_NEAR(frequencyOfHalfCycle(edges[i + 1] - edges[i]), 55.0005, 0.001);
  }
}

TEST(SquareWave, NoSampleBeyondTheAmplitude) {
  // Every divisor class: audible, near the sample rate, above it (frequency 0's 18).
  for (std::uint16_t divisor : {std::uint16_t{18}, std::uint16_t{27}, std::uint16_t{54},
                                std::uint16_t{3977}, std::uint16_t{65535}}) {
    const std::vector<std::int16_t> samples =
        render({{123, WaveEventKind::Tone, divisor},
                {3000 * kWaveUnitsPerSample + 77, WaveEventKind::Off, 0}},
               4000);
    int peak = 0;
    for (std::int16_t s : samples)
      peak = std::max(peak, std::abs(static_cast<int>(s)));
    EXPECT_LE(peak, kAmplitude) << "divisor " << divisor;
    EXPECT_GT(peak, 0) << "divisor " << divisor;
  }
}

// Frequency 0 is a tone of divisor 18, about 66 kHz: averaged over each sample
// it must not come out as a loud pattern of full-scale samples.
TEST(SquareWave, ToneAboveTheSampleRateIsAveragedAway) {
  const std::vector<std::int16_t> samples = render({{0, WaveEventKind::Tone, 18}}, 2000);
  double sum = 0;
  for (std::int16_t s : samples) {
    EXPECT_LE(std::abs(static_cast<int>(s)), kAmplitude / 2);
    sum += s;
  }
  EXPECT_LT(std::abs(sum / samples.size()), kAmplitude / 100.0);
}

TEST(SquareWave, StopCutsTheWaveInTheMiddleOfAHalfCycle) {
  const std::uint16_t divisor = 3977;  // half-cycles of about 73.5 samples
  const std::int64_t cut = 40 * kWaveUnitsPerSample + kWaveUnitsPerSample / 4;
  const std::vector<std::int16_t> samples =
      render({{0, WaveEventKind::Tone, divisor}, {cut, WaveEventKind::Off, 0}}, 200);
  for (int n = 0; n < 40; ++n)
    EXPECT_EQ(samples[n], kAmplitude);
  EXPECT_EQ(samples[40], kAmplitude / 4);  // a quarter of the sample sounded
  for (int n = 41; n < 200; ++n)
    EXPECT_EQ(samples[n], 0);
}

// The audio callback renders block after block: the wave carries on across
// them, and an event whose time has passed is taken at the start of the next.
TEST(SquareWave, BlocksJoinSeamlesslyAndLateEventsStartAtOnce) {
  const std::vector<WaveEvent> events = {{0, WaveEventKind::Tone, 3977}};
  const std::vector<std::int16_t> whole = render(events, 1024);
  SquareWave wave;
  std::vector<std::int16_t> joined(1024);
  std::size_t taken = renderSquareWave(wave, events, std::span(joined).first(100), kAmplitude);
  taken += renderSquareWave(wave, std::span(events).subspan(taken), std::span(joined).subspan(100),
                            kAmplitude);
  EXPECT_EQ(taken, 1u);
  EXPECT_EQ(joined, whole);

  SquareWave late;
  std::vector<std::int16_t> silence(100);
  renderSquareWave(late, {}, silence, kAmplitude);
  std::vector<std::int16_t> after(10);
  EXPECT_EQ(renderSquareWave(late, events, after, kAmplitude), 1u);
  EXPECT_EQ(after[0], kAmplitude);
}

}  // namespace
}  // namespace vorpax
