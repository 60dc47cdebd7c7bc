#include "console/sound.h"
#include "headless/headless_platform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/fatal_error.h"
#include "headless/headless.h"
#include "pc/key_codes.h"
#include "support/fatal.h"

namespace vorpax {
namespace {

using Kind = SoundEvent::Kind;

SoundEvent toneAt(std::uint64_t step, std::uint16_t divisor, std::uint16_t steps) {
  return {Kind::Tone, step, divisor, steps};
}
SoundEvent offAt(std::uint64_t step) {
  return {Kind::Off, step, 0, 0};
}
SoundEvent stopAt(std::uint64_t step) {
  return {Kind::Stop, step, 0, 0};
}
SoundEvent beepAt(std::uint64_t step) {
  return {Kind::Beep, step, 0, 0};
}

// A console on headless stand-ins, at program time 0 with an idle engine.
class SoundTest : public testing::Test {
 protected:
  // Lets the engine run on well past anything queued (program time stays put).
  void runEngineOn(std::uint64_t steps = 200'000) {
    runEngineTo(console.tones, console.tones.step + steps, speaker);
  }
  std::uint64_t programStep() const { return engineStepAt(console.now); }

  Keyboard keyboard;
  HeadlessPlatform headless{keyboard};
  RecordingSpeaker& speaker = headless.speaker;
  ScriptedPacer& pacer = headless.pacer;
  Console console{headless.platform(), keyboard};
};

// A number as part of a test name: "Minus" for the sign, "_" for the point.
std::string nameOf(double value) {
  if (std::isnan(value)) return "NaN";
  std::ostringstream printed;
  if (std::isinf(value))
    printed << (value < 0 ? "-" : "") << "Infinity";
  else
    printed << value;
  std::string name;
  for (char c : printed.str())
    name += c == '-' ? std::string("Minus") : c == '.' ? std::string("_") : std::string(1, c);
  return name;
}

std::string requestName(int frequency, Single duration) {
  return "Frequency" + nameOf(frequency) + "Duration" + nameOf(duration);
}

struct ToneCase {
  int frequency;
  Single duration;
  std::uint16_t divisor;
  std::uint16_t steps;
};

// Lengths: units = d * 22 rounded ties-to-even, steps = units + units / 2, capped.
const ToneCase kToneCases[] = {
    {55, 1.0f, 21'694, 33},          {300, 0.21f, 3'977, 7},  // 4.62 units -> 5
    {315, 0.21f, 3'787, 7},          {0, 1.0f, 18, 33},       // silent tone
    {37, 1.0f, 32'248, 33},                                   // lowest frequency
    {32'767, 1.0f, 36, 33},                                   // highest frequency
    {440, 0.03f, 2'711, 1},                                   // 0.66 units -> 1: the shortest tone
    {55, 1.5f, 21'694, 49},                                   // 33 units
    {55, 0.25f, 21'694, 9},                                   // 5.5 units -> 6 (even)
    {55, 0.75f, 21'694, 24},                                  // 16.5 units -> 16 (even)
    {55, 1985.86f, 21'694, 65'533},                           // 43689 units
    {55, 1985.9f, 21'694, 65'535},                            // 43690 units: 65535 steps exactly
    {300, 2000.0f, 3'977, 65'535},                            // 44000 units, capped
    {440, 65'535.4f, 2'711, 65'535},                          // units capped at 65535 as well
};

class ToneLengths : public SoundTest, public testing::WithParamInterface<ToneCase> {};

TEST_P(ToneLengths, IdleEngineReturnsAtOnceAndSoundsTheWholeTone) {
  const ToneCase& c = GetParam();
  console.now = 5'000;  // inside step 2: the tone starts at the next boundary
  tone(console, c.frequency, c.duration);
  EXPECT_EQ(console.now, 5'000u);
  EXPECT_TRUE(console.tones.playing);
  runEngineOn();
  EXPECT_EQ(speaker.events,
            (std::vector<SoundEvent>{toneAt(3, c.divisor, c.steps), offAt(3u + c.steps)}));
  EXPECT_FALSE(console.tones.playing);
}

INSTANTIATE_TEST_SUITE_P(Requests, ToneLengths, testing::ValuesIn(kToneCases),
                         [](const auto& info) {
                           return requestName(info.param.frequency, info.param.duration);
                         });

TEST_F(SoundTest, ZeroUnitRequestsQueueNothingTestNothingAndNeverWait) {
  tone(console, 440, 0.01f);
  tone(console, 10, 0.01f);  // the frequency is not tested
  EXPECT_FALSE(console.tones.playing);
  // Behind two tones a real request would wait; these return at once.
  tone(console, 55, 1.0f);
  tone(console, 55, 1.0f);
  tone(console, 440, 0.01f);
  tone(console, 10, 0.02f);  // 0.44 units
  EXPECT_EQ(console.now, 0u);
  EXPECT_EQ(console.tones.queued, 2);
  runEngineOn();
  EXPECT_EQ(speaker.events,
            (std::vector<SoundEvent>{toneAt(1, 21'694, 33), toneAt(34, 21'694, 33), offAt(67)}));
}

TEST_F(SoundTest, ExplosionSweepIsGaplessAndEachRequestWaitsForTheToneBeforeIt) {
  std::vector<ProgramTicks> returnedAt;
  for (int f = 300; f <= 315; ++f) {
    tone(console, f, 0.21f);
    returnedAt.push_back(console.now);
  }
  // The first two find a place at once; from the third on, each waits until the tone
  // two places before it (taken at step 1 + 7 * (k - 3)) has one step left.
  for (int k = 1; k <= 16; ++k) {
    ProgramTicks expected = k <= 2 ? 0 : timeOfEngineStep(7u * (k - 2));
    EXPECT_EQ(returnedAt[k - 1], expected) << "request " << k;
  }
  // The sixteenth request returns with the sweep still sounding: the fourteenth tone
  // is in its last step and the last two are waiting.
  EXPECT_TRUE(console.tones.playing);
  EXPECT_EQ(console.tones.stepsLeft, 1);
  EXPECT_EQ(console.tones.queued, 2);

  runEngineOn();
  ASSERT_EQ(speaker.events.size(), 17u);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(speaker.events[i],
              toneAt(1u + 7u * i, static_cast<std::uint16_t>(1'193'180 / (300 + i)), 7))
        << "tone " << i + 1;
  }
  EXPECT_EQ(speaker.events[16], offAt(1 + 112));  // 16 x 7 steps without a gap
}

TEST_F(SoundTest, ARequestAfterTheEngineWentIdleStartsAfresh) {
  tone(console, 55, 1.0f);
  advanceTimeTo(console, timeOfEngineStep(100) + 7);
  tone(console, 300, 0.21f);
  EXPECT_EQ(console.now, timeOfEngineStep(100) + 7);
  runEngineOn();
  EXPECT_EQ(speaker.events, (std::vector<SoundEvent>{toneAt(1, 21'694, 33), offAt(34),
                                                     toneAt(101, 3'977, 7), offAt(108)}));
}

TEST_F(SoundTest, SilentToneHoldsUpTheNextRequestLikeAnyTone) {
  tone(console, 0, 1.0f);
  tone(console, 55, 1.0f);
  tone(console, 55, 1.0f);
  EXPECT_EQ(console.now, timeOfEngineStep(33));
  runEngineOn();
  EXPECT_EQ(speaker.events, (std::vector<SoundEvent>{toneAt(1, 18, 33), toneAt(34, 21'694, 33),
                                                     toneAt(67, 21'694, 33), offAt(100)}));
}

struct BadRequest {
  int frequency;
  Single duration;
};

const BadRequest kBadRequests[] = {
    {10, 1.0f},
    {-5, 1.0f},
    {36, 1.0f},
    {32'768, 1.0f},
    {440, -1.0f},
    {440, -0.0f},
    {440, -0.01f},     // negative even when it would round to 0 units
    {440, 65'535.5f},  // rounds to 65536
    {440, 70'000.0f},
    {440, std::numeric_limits<Single>::infinity()},
    {440, std::numeric_limits<Single>::quiet_NaN()},
};

class BadRequests : public SoundTest, public testing::WithParamInterface<BadRequest> {};

TEST_P(BadRequests, AreIllegalFunctionCallsAndQueueNothing) {
  EXPECT_FATAL(tone(console, GetParam().frequency, GetParam().duration),
               error::kIllegalFunctionCall);
  EXPECT_FALSE(console.tones.playing);
  EXPECT_EQ(console.tones.queued, 0);
  EXPECT_TRUE(speaker.events.empty());
}

INSTANTIATE_TEST_SUITE_P(Requests, BadRequests, testing::ValuesIn(kBadRequests),
                         [](const auto& info) {
                           return requestName(info.param.frequency, info.param.duration);
                         });

TEST_F(SoundTest, FrequencyIsTestedAfterTheWaitButDurationBefore) {
  tone(console, 55, 1.0f);
  tone(console, 55, 1.0f);
  EXPECT_FATAL(tone(console, 55, -1.0f), error::kIllegalFunctionCall);
  EXPECT_EQ(console.now, 0u);  // no wait for a bad duration
  EXPECT_FATAL(tone(console, 10, 1.0f), error::kIllegalFunctionCall);
  EXPECT_EQ(console.now, timeOfEngineStep(33));  // the first tone has one step left
  EXPECT_EQ(console.tones.queued, 1);            // the failed request added nothing
}

TEST_F(SoundTest, DurationZeroStopsATonePromptlyAndClearsTheQueue) {
  tone(console, 55, 1.0f);
  tone(console, 55, 1.0f);
  advanceTimeTo(console, timeOfEngineStep(10) + 100);
  tone(console, 300, 0.0f);
  EXPECT_FALSE(console.tones.playing);
  EXPECT_EQ(console.tones.queued, 0);
  EXPECT_EQ(console.tones.stepsLeft, 0);
  runEngineOn();
  EXPECT_EQ(speaker.events, (std::vector<SoundEvent>{toneAt(1, 21'694, 33), stopAt(10)}));
}

TEST_F(SoundTest, StopSoundOnAnIdleEngineReportsNothing) {
  stopSound(console);
  tone(console, 55, 1.0f);
  advanceTimeTo(console, timeOfEngineStep(50));
  stopSound(console);  // the tone ended by itself at step 34
  tone(console, 10, 0.0f);
  EXPECT_EQ(speaker.events, (std::vector<SoundEvent>{toneAt(1, 21'694, 33), offAt(34)}));
}

TEST_F(SoundTest, BeepRightAfterAToneRingsWhenTheToneEnds) {
  tone(console, 55, 1.0f);
  beep(console);
  EXPECT_EQ(console.now, timeOfEngineStep(34));
  EXPECT_EQ(speaker.events,
            (std::vector<SoundEvent>{toneAt(1, 21'694, 33), offAt(34), beepAt(34)}));
}

TEST_F(SoundTest, BeepOnAnIdleEngineRingsAtOnce) {
  console.now = 10'000;
  beep(console);
  EXPECT_EQ(console.now, 10'000u);
  EXPECT_EQ(speaker.events, (std::vector<SoundEvent>{beepAt(programStep())}));
}

TEST_F(SoundTest, KeysKeepArrivingDuringTheWait) {
  pacer.pressAt(timeOfEngineStep(10), characterKey(makeCode::kSpace, ' '));
  pacer.pressAt(timeOfEngineStep(40), characterKey(makeCode::kEnter, '\r'));
  tone(console, 55, 1.0f);
  tone(console, 55, 1.0f);
  tone(console, 55, 1.0f);  // waits until step 33
  auto key = takeKey(console.keyboard);
  ASSERT_TRUE(key.has_value());
  EXPECT_EQ(key->character, ' ');
  EXPECT_FALSE(takeKey(console.keyboard).has_value());  // not yet time for Enter
  EXPECT_FALSE(pacer.exhausted());
}

TEST_F(SoundTest, SoundLogListsTonesBeepsAndStops) {
  tone(console, 55, 1.0f);
  beep(console);
  tone(console, 300, 0.21f);
  advanceTimeTo(console, timeOfEngineStep(38));
  stopSound(console);
  EXPECT_EQ(formatSoundLog(speaker.events), "tone 1 21694 33\nbeep 34\ntone 35 3977 7\nstop 38\n");
}

// The engine taken one boundary at a time and in long jumps must agree exactly.
TEST(ToneEngine, JumpingOverStepsGivesTheSameResultAsSteppingOneByOne) {
  struct Request {
    std::uint64_t atStep;
    QueuedTone tone;
  };
  const std::vector<Request> script = {
      {0, {100, 5}},      {0, {101, 1}},      {3, {102, 65'535}}, {70'000, {103, 2}},
      {70'000, {104, 1}}, {70'010, {105, 3}}, {70'020, {106, 1}}, {70'021, {107, 4}},
  };
  const std::uint64_t end = 70'100;

  auto play = [&](std::uint64_t jump) {
    ToneEngine engine;
    RecordingSpeaker out;
    std::size_t next = 0;
    while (engine.step < end) {
      while (next < script.size() && script[next].atStep == engine.step) {
        queueTone(engine, script[next++].tone);
      }
      std::uint64_t target = std::min(end, engine.step + jump);
      if (next < script.size()) target = std::min(target, script[next].atStep);
      runEngineTo(engine, target, out);
    }
    EXPECT_EQ(next, script.size());
    EXPECT_FALSE(engine.playing);
    return out.events;
  };

  const std::vector<SoundEvent> oneByOne = play(1);
  EXPECT_EQ(oneByOne, (std::vector<SoundEvent>{
                          toneAt(1, 100, 5), toneAt(6, 101, 1), toneAt(7, 102, 65'535),
                          offAt(7 + 65'535), toneAt(70'001, 103, 2), toneAt(70'003, 104, 1),
                          offAt(70'004), toneAt(70'011, 105, 3), offAt(70'014),
                          toneAt(70'021, 106, 1), toneAt(70'022, 107, 4), offAt(70'026)}));
  for (std::uint64_t jump : {2u, 3u, 7u, 1'000u, 1'000'000u}) {
    EXPECT_EQ(play(jump), oneByOne) << "jump " << jump;
  }
}

TEST(ToneEngine, IdleEngineOnlyMovesItsStep) {
  ToneEngine engine;
  RecordingSpeaker out;
  runEngineTo(engine, 1'000'000, out);
  EXPECT_EQ(engine.step, 1'000'000u);
  runEngineTo(engine, 10, out);  // never backwards
  EXPECT_EQ(engine.step, 1'000'000u);
  EXPECT_TRUE(out.events.empty());
}

}  // namespace
}  // namespace vorpax
