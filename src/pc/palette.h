#pragma once
// The PC's sixteen text colours as red, green and blue, and how the display
// times what blinks: the same for every frontend that draws the screen.

#include <array>
#include <cstdint>

namespace vorpax {

struct Rgb {
  std::uint8_t red, green, blue;
};

// Index = intensity, red, green, blue bits; 6 is brown, not dark yellow.
inline constexpr std::array<Rgb, 16> kPcColours = {{
    {0x00, 0x00, 0x00},
    {0x00, 0x00, 0xAA},
    {0x00, 0xAA, 0x00},
    {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00},
    {0xAA, 0x00, 0xAA},
    {0xAA, 0x55, 0x00},
    {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55},
    {0x55, 0x55, 0xFF},
    {0x55, 0xFF, 0x55},
    {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55},
    {0xFF, 0x55, 0xFF},
    {0xFF, 0xFF, 0x55},
    {0xFF, 0xFF, 0xFF},
}};

// The display's refresh, and the blink counted in its frames: blinking
// characters show for 16 frames and hide for 16; the cursor blinks twice as fast.
inline constexpr int kFramesPerSecond = 60;
inline constexpr int kBlinkFrames = 16;
inline constexpr int kCursorBlinkFrames = 8;

}  // namespace vorpax
