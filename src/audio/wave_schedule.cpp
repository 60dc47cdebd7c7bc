#include "audio/wave_schedule.h"

#include <algorithm>

namespace vorpax {

std::int64_t scheduleStep(WaveSchedule& schedule, std::uint64_t step, std::int64_t renderedTo,
                          std::int64_t present, bool silent) {
  if (schedule.anchored && step >= schedule.anchorStep) {
    const std::int64_t at =
        schedule.anchorAt +
        static_cast<std::int64_t>(step - schedule.anchorStep) * kWaveUnitsPerStep;
    const bool late = at < (silent ? present : renderedTo);
    const bool drifted = silent && at > present + 4 * schedule.latency;
    if (!late && !drifted) return at;
    // While silent the mapping is free to move: no run of tones is broken.
    if (late && !silent) ++schedule.lateEvents;
  }
  schedule.anchored = true;
  schedule.anchorStep = step;
  schedule.anchorAt = std::max(renderedTo, present + schedule.latency);
  return schedule.anchorAt;
}

std::int64_t anchorAfterWait(WaveSchedule& schedule, std::uint64_t step, std::int64_t renderedTo,
                             std::int64_t waited) {
  schedule.anchored = true;
  schedule.anchorStep = step;
  // Whole samples, so that a tone from silence starts on a sample's boundary as
  // it does on a device left open.
  const std::int64_t wholeSamples = waited / kWaveUnitsPerSample * kWaveUnitsPerSample;
  schedule.anchorAt = renderedTo + std::max<std::int64_t>(0, schedule.latency - wholeSamples);
  return schedule.anchorAt;
}

}  // namespace vorpax
