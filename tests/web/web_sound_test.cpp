#include "web/web_sound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vorpax {
namespace {

constexpr int kFrames = 128;  // a render call of the worklet
constexpr std::int64_t kL = kWebLatencyUnits;
constexpr std::int64_t kS = kWaveUnitsPerStep;
constexpr std::int64_t kCall = kFrames * kWaveUnitsPerSample;

using Kind = SpeakerMessage::Kind;

// A message taken before render call `call` (counted from 0).
struct Arrival {
  int call = 0;
  SpeakerMessage message;
};

struct SoundCase {
  const char* name;
  std::vector<Arrival> arrivals;
  // Where the wave must take them, and what the sound counts.
  std::vector<WaveEvent> expected;
  std::uint64_t late = 0;
  std::uint64_t dropped = 0;
  int bufferFrames = 0;
  int calls = 200;
};

class WebSoundRuns : public ::testing::TestWithParam<SoundCase> {};

// Each run renders, call by call, exactly what the square wave gives for the
// events at the expected places: the first at the position it found plus the
// latency, the others whole steps after it unless a rule moved the mapping.
TEST_P(WebSoundRuns, RenderTheSquareWaveOfTheEventsAtTheirPlaces) {
  const SoundCase& c = GetParam();
  WebSound sound;
  openWebSound(sound, c.bufferFrames);
  std::vector<std::int16_t> heard;
  for (int call = 0; call < c.calls; ++call) {
    for (const Arrival& a : c.arrivals) {
      if (a.call == call) takeMessage(sound, a.message);
    }
    std::vector<std::int16_t> out(kFrames);
    renderWebSound(sound, out);
    heard.insert(heard.end(), out.begin(), out.end());
  }
  SquareWave wave;
  std::vector<std::int16_t> wanted(heard.size());
  renderSquareWave(wave, c.expected, wanted, kSpeakerAmplitude);
  ASSERT_TRUE(std::any_of(wanted.begin(), wanted.end(), [](std::int16_t s) { return s != 0; }));
  EXPECT_TRUE(heard == wanted) << "first difference at sample "
                               << std::mismatch(heard.begin(), heard.end(), wanted.begin()).first -
                                      heard.begin();
  EXPECT_EQ(sound.queue.schedule.lateEvents, c.late);
  EXPECT_EQ(sound.droppedEvents, c.dropped);
}

SpeakerMessage tone(std::uint64_t step, std::uint16_t divisor) {
  return {Kind::Tone, step, divisor};
}
SpeakerMessage off(std::uint64_t step) {
  return {Kind::Off, step, 0};
}

// The call at or after which a message of `steps` after the first one comes,
// the first having come before call 0: program time runs with the audio.
int callAfter(int steps) {
  return static_cast<int>((steps * kS + kCall - 1) / kCall);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, WebSoundRuns,
    ::testing::Values(
        SoundCase{"OneTone", {{0, tone(1000, 3977)}}, {{kL, WaveEventKind::Tone, 3977}}},
        SoundCase{"ToneThenOff",
                  {{3, tone(1000, 1193)}, {3 + callAfter(7), off(1007)}},
                  {{3 * kCall + kL, WaveEventKind::Tone, 1193},
                   {3 * kCall + kL + 7 * kS, WaveEventKind::Off, 0}}},
        // Back to back, coming late or early relative to the first (in their
        // order, as a port keeps it): each takes over at the previous one's edge.
        SoundCase{"BackToBackTonesStayGapless",
                  {{0, tone(2000, 3977)},
                   {callAfter(7) + 3, tone(2007, 2000)},
                   {callAfter(14) + 1, tone(2014, 5000)},
                   {callAfter(21) - 3, tone(2021, 3000)},
                   {callAfter(28) + 9, off(2028)}},
                  {{kL, WaveEventKind::Tone, 3977},
                   {kL + 7 * kS, WaveEventKind::Tone, 2000},
                   {kL + 14 * kS, WaveEventKind::Tone, 5000},
                   {kL + 21 * kS, WaveEventKind::Tone, 3000},
                   {kL + 28 * kS, WaveEventKind::Off, 0}}},
        // The second tone's place had been rendered when it came: the mapping
        // moves to put it one latency ahead, and the end follows it.
        SoundCase{"LateEventMovesTheMapping",
                  {{0, tone(1000, 3977)}, {40, tone(1007, 2000)}, {41, off(1014)}},
                  {{kL, WaveEventKind::Tone, 3977},
                   {40 * kCall + kL, WaveEventKind::Tone, 2000},
                   {40 * kCall + kL + 7 * kS, WaveEventKind::Off, 0}},
                  1},
        // A browser whose own buffer is larger than a burst gets more latency.
        SoundCase{"LargerBrowserBuffer",
                  {{0, tone(1000, 3977)}},
                  {{latencyForBuffer(2048), WaveEventKind::Tone, 3977}},
                  0,
                  0,
                  2048},
        // The port's backlog, all at once: only the newest tone and what lies
        // within a latency before it are played, at the places of a run that
        // started with it; the tone that was sounding when it came is not.
        SoundCase{"BacklogIsDropped",
                  {{0, tone(100, 3977)},
                   {0, off(107)},
                   {0, tone(5000, 2000)},
                   {0, tone(8000, 3000)},
                   {0, tone(8007, 5000)},
                   {0, off(8014)}},
                  {{kL, WaveEventKind::Tone, 3000},
                   {kL + 7 * kS, WaveEventKind::Tone, 5000},
                   {kL + 14 * kS, WaveEventKind::Off, 0}},
                  0,
                  3},
        // The beep's end comes with its start, 117 steps ahead: no backlog.
        SoundCase{"BeepEndSentAheadIsKept",
                  {{0, tone(3000, 1331)}, {0, off(3117)}},
                  {{kL, WaveEventKind::Tone, 1331}, {kL + 117 * kS, WaveEventKind::Off, 0}}},
        // A tone during the beep takes over from it; the beep's end is dropped.
        SoundCase{"ToneTakesOverFromTheBeep",
                  {{0, tone(3000, 1331)},
                   {0, off(3117)},
                   {callAfter(50), tone(3050, 3977)},
                   {callAfter(57), off(3057)}},
                  {{kL, WaveEventKind::Tone, 1331},
                   {kL + 50 * kS, WaveEventKind::Tone, 3977},
                   {kL + 57 * kS, WaveEventKind::Off, 0}}}),
    [](const ::testing::TestParamInfo<SoundCase>& info) { return std::string(info.param.name); });

TEST(WebSound, OpenStartsAfresh) {
  WebSound sound;
  openWebSound(sound, 0);
  takeMessage(sound, tone(100, 3977));
  std::vector<std::int16_t> out(kFrames);
  renderWebSound(sound, out);
  openWebSound(sound, 0);
  EXPECT_EQ(sound.queue.wave.position, 0);
  EXPECT_TRUE(sound.queue.events.empty());
  EXPECT_FALSE(sound.queue.schedule.anchored);
  EXPECT_EQ(sound.queue.schedule.latency, kWebLatencyUnits);
}

TEST(WebSound, FloatSamplesAreTheSixteenBitOnesScaled) {
  EXPECT_EQ(floatSample(0), 0.0f);
  EXPECT_EQ(floatSample(-32768), -1.0f);
  EXPECT_EQ(floatSample(kSpeakerAmplitude) * 32768.0f, static_cast<float>(kSpeakerAmplitude));
}

}  // namespace
}  // namespace vorpax
