#pragma once
// The display's clock, the same for every frontend that draws the screen: its
// refresh, and what blinks counted in its frames.

#include <chrono>

namespace vorpax {

inline constexpr int kFramesPerSecond = 60;
inline constexpr std::chrono::nanoseconds kFramePeriod{1'000'000'000 / kFramesPerSecond};

// Blinking characters show for 16 frames and hide for 16; the cursor blinks
// twice as fast.
inline constexpr int kBlinkFrames = 16;
inline constexpr int kCursorBlinkFrames = 8;
inline constexpr std::chrono::nanoseconds kBlinkPhase = kBlinkFrames * kFramePeriod;

}  // namespace vorpax
