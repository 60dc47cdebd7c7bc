#pragma once
// Program time: the time the program's own steps take. The console services
// advance it; the platform decides what it means in the world (live: real time
// is kept in step with it; headless: it is purely virtual and never slept).
//
// Time is counted in ticks of the PC timer's input clock, 1 193 180 Hz, so that
// the tone engine's step (2048 ticks) is a whole number of units and no
// rounding ever creeps into tone lengths.

#include <cstdint>
#include <limits>

namespace vorpax {

using ProgramTicks = std::uint64_t;

inline constexpr ProgramTicks kTimerHz = 1'193'180;
// One step of the tone engine: 2048 / 1 193 180 s, about 1.7164 ms.
inline constexpr ProgramTicks kTicksPerEngineStep = 2048;
inline constexpr ProgramTicks kNever = std::numeric_limits<ProgramTicks>::max();

constexpr ProgramTicks ticksFromMilliseconds(std::uint64_t ms) {
  return ms * kTimerHz / 1000;
}
constexpr std::uint64_t millisecondsFromTicks(ProgramTicks t) {
  return t * 1000 / kTimerHz;
}
// The index of the engine step boundary at or before program time t.
constexpr std::uint64_t engineStepAt(ProgramTicks t) {
  return t / kTicksPerEngineStep;
}
constexpr ProgramTicks timeOfEngineStep(std::uint64_t step) {
  return step * kTicksPerEngineStep;
}

}  // namespace vorpax
