/*
 * Checks exported sound by its bytes and by measurement. Some tests give speaker events straight
 * to soundSamples; others make requests on a headless console whose speaker records the events,
 * and render those. measureSounds turns the samples back into sounds with a start, an end and the
 * divisors of their tones, where tones that follow each other without silence are one sound, and
 * the results are compared with program times converted to samples. Each score is also rendered
 * piece by piece through SampleStream, which must give the same samples as rendering it whole.
 */
#include "export/wav.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/sound_queue.h"
#include "console/console.h"
#include "console/sound.h"
#include "support/headless_console.h"
#include "support/wave_analysis.h"

namespace vorpax {
namespace {

using support::MeasuredSound;
using support::measureSounds;
using support::readWav;
using Kind = SoundEvent::Kind;

constexpr ProgramTicks kSecond = kTimerHz;
constexpr double kSamplesPerTick = static_cast<double>(kAudioSampleRate) / kTimerHz;
const double kSamplesPerStep = support::samplesPerStep(kAudioSampleRate);

std::vector<MeasuredSound> soundsOf(const std::vector<std::int16_t>& samples) {
  return measureSounds(samples, kSpeakerAmplitude, kAudioSampleRate);
}

TEST(WavFile, IsRiffWavePcmMonoAt44100HzIn16Bits) {
  const std::vector<std::int16_t> samples = {0, 1, -1, 32767, -32768, 5000};
  const std::string file = wavFile(samples);
  // Six samples give 44 + 12 = 56 bytes. The RIFF size leaves out the first 8 of them, hence 48
  // (0x30), and the data size is 12 (0x0c).
  ASSERT_EQ(file.size(), 44u + 2 * samples.size());
  // The header byte by byte: RIFF size, fmt chunk of 16, PCM, 1 channel,
  // 44 100 Hz, 88 200 bytes a second, 2-byte frames, 16 bits, then the data size.
  const std::string header(
      "RIFF\x30\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x44\xac\0\0\x88\x58\x01\0\x02\0\x10\0"
      "data\x0c\0\0\0",
      44);
  EXPECT_EQ(file.substr(0, 44), header);
  const auto wav = readWav(file);
  ASSERT_TRUE(wav);
  EXPECT_EQ(wav->samples, samples);
  EXPECT_EQ(file.substr(44, 4), std::string("\0\0\x01\0", 4));  // little-endian
  EXPECT_EQ(file.substr(50, 2), "\xff\x7f");
}

TEST(WavFile, OfNoSamplesIsAnEmptyDataChunk) {
  const auto wav = readWav(wavFile({}));
  ASSERT_TRUE(wav);
  EXPECT_EQ(wav->format, 1);
  EXPECT_TRUE(wav->samples.empty());
}

// What the speaker's events of a run sound like, measured from the samples.
struct ExpectedSound {
  ProgramTicks start = 0;
  std::optional<ProgramTicks> end;  // when it ends exactly (at an Off, or by itself)
  std::vector<int> divisors;
};

struct ScoreCase {
  std::string name;
  // Must be in rising order of step: the streaming test settles and renders the samples before
  // each event and only then adds it.
  std::vector<SoundEvent> events;
  std::vector<KeyWait> waits;
  ProgramTicks end = 0;  // of the run
  std::vector<ExpectedSound> sounds;
  // Later than the run's end when a sound is still ringing there, since the file goes on until it
  // is over.
  ProgramTicks length = 0;  // of the file, on the export's clock
};

ProgramTicks step(std::uint64_t n) {
  return timeOfEngineStep(n);
}

// An event is its kind, step, divisor and length in steps, the last two being zero for kinds other
// than Tone. A tone of 33 steps from step 100 ends at 133 though its run ends at 110, and the file
// then lasts until 133. In the last case a 10 s wait keeps 2 s, so the tone at step 7000 is heard
// 8 s earlier.
const std::vector<ScoreCase>& scoreCases() {
  static const std::vector<ScoreCase> cases = {
      {"AToneUntilItsOff",
       {{Kind::Tone, 10, 3977, 7}, {Kind::Off, 17, 0, 0}},
       {},
       kSecond,
       {{step(10), step(17), {3977}}},
       kSecond},
      {"TwoTonesBackToBack",
       {{Kind::Tone, 10, 3977, 7}, {Kind::Tone, 17, 3965, 7}, {Kind::Off, 24, 0, 0}},
       {},
       kSecond,
       {{step(10), step(24), {3977, 3965}}},
       kSecond},
      {"AToneStillSoundingAtTheEndLastsItsSteps",
       {{Kind::Tone, 100, 21694, 33}},
       {},
       step(110),
       {{step(100), step(133), {21694}}},
       step(133)},
      {"AStopCutsTheTone",
       {{Kind::Tone, 10, 21694, 600}, {Kind::Stop, 60, 0, 0}},
       {},
       kSecond,
       {{step(10), step(60), {21694}}},
       kSecond},
      {"TheBellIsTheBeepForAFifthOfASecond",
       {{Kind::Beep, 40, 0, 0}},
       {},
       kSecond,
       {{step(40), step(40) + kSecond / 5, {kBellDivisor}}},
       kSecond},
      {"TheBellAtTheEndOfTheRunSoundsOutPastIt",
       {{Kind::Beep, 40, 0, 0}},
       {},
       step(41),
       {{step(40), step(40) + kSecond / 5, {kBellDivisor}}},
       step(40) + kSecond / 5},
      {"TheBellEndsByItselfBeforeALaterTone",
       {{Kind::Beep, 40, 0, 0}, {Kind::Tone, 400, 2711, 20}, {Kind::Off, 420, 0, 0}},
       {},
       kSecond,
       {{step(40), step(40) + kSecond / 5, {kBellDivisor}}, {step(400), step(420), {2711}}},
       kSecond},
      {"AToneCutsTheBellShort",
       {{Kind::Beep, 40, 0, 0}, {Kind::Tone, 41, 2711, 20}, {Kind::Off, 61, 0, 0}},
       {},
       kSecond,
       {{step(40), step(61), {kBellDivisor, 2711}}},
       kSecond},
      {"ALongWaitForAKeyIsCutToTwoSeconds",
       {{Kind::Tone, 10, 3977, 7},
        {Kind::Off, 17, 0, 0},
        {Kind::Tone, 7000, 3787, 7},
        {Kind::Off, 7007, 0, 0}},
       {{step(20), step(20) + 10 * kSecond}},
       step(8000),
       {{step(10), step(17), {3977}}, {step(7000) - 8 * kSecond, step(7007) - 8 * kSecond, {3787}}},
       step(8000) - 8 * kSecond},
  };
  return cases;
}

// GoogleTest finds this by argument-dependent lookup and prints a failing case by its name instead
// of its raw bytes.
void PrintTo(const ScoreCase& c, std::ostream* out) {
  *out << c.name;
}

class WaveScoreTest : public ::testing::TestWithParam<ScoreCase> {};

TEST_P(WaveScoreTest, SoundsAtItsTimesAndPitches) {
  const ScoreCase& c = GetParam();
  ExportTimeline timeline;
  for (const KeyWait& wait : c.waits)
    addWait(timeline, wait);
  const std::vector<std::int16_t> samples = soundSamples(c.events, timeline, c.end);
  // The length in samples is rounded up, so a last partial sample is kept; a length of kSecond
  // gives exactly kAudioSampleRate samples.
  EXPECT_EQ(samples.size(),
            static_cast<std::size_t>((c.length * kAudioSampleRate + kTimerHz - 1) / kTimerHz));
  const std::vector<MeasuredSound> sounds = soundsOf(samples);
  ASSERT_EQ(sounds.size(), c.sounds.size());
  for (std::size_t i = 0; i < sounds.size(); ++i) {
    SCOPED_TRACE(i);
    const ExpectedSound& want = c.sounds[i];
    EXPECT_NEAR(sounds[i].start, static_cast<double>(want.start) * kSamplesPerTick, 0.01);
    if (want.end) {
      EXPECT_NEAR(sounds[i].end, static_cast<double>(*want.end) * kSamplesPerTick, 0.01);
    }
    std::vector<int> divisors;
    for (const auto& tone : sounds[i].tones)
      divisors.push_back(tone.divisor);
    EXPECT_EQ(divisors, want.divisors);
  }
}

INSTANTIATE_TEST_SUITE_P(Scores, WaveScoreTest, ::testing::ValuesIn(scoreCases()),
                         [](const ::testing::TestParamInfo<ScoreCase>& info) {
                           return info.param.name;
                         });

// The samples rendered as a run goes, a stretch each time the run reaches
// the next event, are the samples of the whole run rendered at its end.
TEST_P(WaveScoreTest, RenderedAsTheRunGoesAreTheWholeRunsSamples) {
  const ScoreCase& c = GetParam();
  ExportTimeline timeline;
  for (const KeyWait& wait : c.waits)
    addWait(timeline, wait);
  const std::vector<std::int16_t> whole = soundSamples(c.events, timeline, c.end);
  SampleStream stream(timeline);
  std::vector<std::int16_t> streamed;
  // Renders what has been settled since the last call onto the end of streamed. The span is taken
  // after the resize, which may move the vector's storage. It counts on render to bring rendered()
  // up to settled(), or the same stretch would come twice.
  auto renderSettled = [&] {
    const auto count = static_cast<std::size_t>(stream.settled() - stream.rendered());
    streamed.resize(streamed.size() + count);
    stream.render(std::span(streamed).last(count));
  };
  std::size_t renderedBeforeTheEnd = 0;
  for (const SoundEvent& event : c.events) {
    // The run reaches the event's time: everything before it has been heard.
    stream.settleBefore(step(event.step));
    renderSettled();
    stream.add(event);
    renderedBeforeTheEnd = streamed.size();
  }
  stream.settleBefore(c.end);
  renderSettled();
  // A sound may outlast the run: finish settles what rings on past c.end, such as the last 23
  // steps of a tone from 100 to 133 in a run that ends at 110. The render after it collects them.
  stream.finish(c.end);
  renderSettled();
  // Compared as a bool, so that a mismatch prints the two sizes and not the contents.
  EXPECT_TRUE(streamed == whole) << streamed.size() << " samples, not " << whole.size();
  EXPECT_GT(renderedBeforeTheEnd, 0u);  // the stream did not wait for the end
  EXPECT_EQ(stream.length(), c.length);
}

// The console's own requests, through the headless speaker, into the WAV.
class ConsoleSound : public ::testing::Test {
 protected:
  std::vector<std::int16_t> render() {
    // The engine runs on to a second later, and falls silent.
    advanceTime(console.console, kSecond);
    // The time moves first, then the engine is run up to it with the recording speaker, and only
    // then are the events read; read sooner, they would lack the steps not yet run.
    runEngineTo(console.console.tones, engineStepAt(console.console.now), console.speaker);
    return soundSamples(console.speaker.events, ExportTimeline{}, console.console.now);
  }
  support::HeadlessConsole console;
};

TEST_F(ConsoleSound, TheExplosionIsSixteenTonesOfSevenStepsWithoutAGap) {
  advanceTime(console.console, kSecond / 10);
  for (int f = 300; f <= 315; ++f) {
    tone(console.console, f, 0.21f);
    trapCheck(console.console);
  }
  const std::vector<MeasuredSound> sounds = soundsOf(render());
  ASSERT_EQ(sounds.size(), 1u);
  // Starting from silence at its step.
  EXPECT_NEAR(sounds[0].start / kSamplesPerStep, std::round(sounds[0].start / kSamplesPerStep),
              1e-3);
  std::vector<int> divisors;
  for (unsigned f = 300; f <= 315; ++f)
    divisors.push_back(static_cast<int>(kTimerHz / f));
  EXPECT_EQ(support::toneRunFault(sounds[0], divisors, 7, kAudioSampleRate), "");
}

// The measure of the explosion tells a tone one step short or long, wherever
// it is among the sixteen.
TEST(ToneRunMeasure, TellsAToneOneStepOffAnywhereInTheRun) {
  std::vector<int> divisors;
  for (unsigned f = 300; f <= 315; ++f)
    divisors.push_back(static_cast<int>(kTimerHz / f));
  struct Case {
    int changed;  // the tone whose length differs, or -1
    int steps;
  };
  // The row with -1 matches no tone and leaves all sixteen at 7 steps, to show that the measure
  // accepts a correct run. The others alter the first tone, one in the middle and the last.
  const std::vector<Case> cases = {{-1, 7}, {0, 6}, {0, 8}, {7, 6}, {15, 8}, {15, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.changed << ": " << c.steps);
    std::vector<SoundEvent> events;
    std::uint64_t at = 100;
    for (int k = 0; k < 16; ++k) {
      const auto steps = static_cast<std::uint16_t>(k == c.changed ? c.steps : 7);
      events.push_back({Kind::Tone, at, static_cast<std::uint16_t>(divisors[k]), steps});
      // Later tones move with the changed one, so there is no gap or overlap: with tone 7 cut to 6
      // steps, it starts at 149, tone 8 at 155, and the Off comes at 211.
      at += steps;
    }
    events.push_back({Kind::Off, at, 0, 0});
    const auto sounds = soundsOf(soundSamples(events, ExportTimeline{}, step(at + 100)));
    ASSERT_EQ(sounds.size(), 1u);
    const std::string fault = support::toneRunFault(sounds[0], divisors, 7, kAudioSampleRate);
    EXPECT_EQ(fault.empty(), c.changed < 0) << fault;
  }
}

TEST_F(ConsoleSound, ADronesEscapeIs55HzFor33Steps) {
  advanceTime(console.console, kSecond / 10);
  tone(console.console, 55, 1);
  const std::vector<MeasuredSound> sounds = soundsOf(render());
  ASSERT_EQ(sounds.size(), 1u);
  ASSERT_EQ(sounds[0].tones.size(), 1u);
  EXPECT_EQ(sounds[0].tones[0].divisor, 21694);
  EXPECT_NEAR(sounds[0].end - sounds[0].start, 33 * kSamplesPerStep, 0.01);
}

TEST_F(ConsoleSound, TheBeepIsTheBellTillAToneTakesOver) {
  advanceTime(console.console, kSecond / 10);
  beep(console.console);
  advanceTime(console.console, kSecond);
  beep(console.console);
  tone(console.console, 440, 5);
  const std::vector<MeasuredSound> sounds = soundsOf(render());
  // The beeps are a second apart and the bell lasts a fifth of one, so silence parts them; the
  // tone follows the second beep without a gap and belongs to its sound.
  ASSERT_EQ(sounds.size(), 2u);
  ASSERT_EQ(sounds[0].tones.size(), 1u);
  EXPECT_EQ(sounds[0].tones[0].divisor, kBellDivisor);
  EXPECT_NEAR(sounds[0].end - sounds[0].start, kAudioSampleRate / 5.0, 0.01);
  ASSERT_EQ(sounds[1].tones.size(), 2u);
  EXPECT_EQ(sounds[1].tones[0].divisor, kBellDivisor);
  EXPECT_EQ(sounds[1].tones[1].divisor, static_cast<int>(kTimerHz / 440));
  // The tone starts at the step after the bell's and takes over at the next edge.
  const double bellHalfCycle = kBellDivisor * kAudioSampleRate / (2.0 * kTimerHz);
  EXPECT_GE(sounds[1].tones[1].start, sounds[1].start + kSamplesPerStep - 0.01);
  // A cycle of the bell takes kBellDivisor ticks and has two edges, so the wait for the next edge
  // is at most half of that.
  EXPECT_LE(sounds[1].tones[1].start, sounds[1].start + kSamplesPerStep + bellHalfCycle + 0.01);
}

}  // namespace
}  // namespace vorpax
