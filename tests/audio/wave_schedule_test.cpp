#include "audio/wave_schedule.h"

#include <gtest/gtest.h>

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
