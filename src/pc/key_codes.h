#pragma once
// The codes of the PC keyboard that the program names, in two sets that must
// not be confused. A make code is what the keyboard sends for a key, whatever
// Shift, Ctrl or Alt say; key traps recognise presses by it. A key-queue code
// is what the key queue holds after the 0 of a key without a character; it
// tells the shifted forms apart (Shift+F1 is make code 59, key-queue code 84).
// For the plain forms of keys up to Delete both are the same number.

#include <cstdint>

namespace vorpax {

namespace makeCode {
inline constexpr std::uint8_t kEscape = 1;
inline constexpr std::uint8_t kBackspace = 14;
inline constexpr std::uint8_t kTab = 15;
inline constexpr std::uint8_t kEnter = 28;
inline constexpr std::uint8_t kSpace = 57;
inline constexpr std::uint8_t kF1 = 59;  // F1..F10 are 59..68
inline constexpr std::uint8_t kF10 = 68;
inline constexpr std::uint8_t kHome = 71;
inline constexpr std::uint8_t kUp = 72;
inline constexpr std::uint8_t kPageUp = 73;
inline constexpr std::uint8_t kLeft = 75;
inline constexpr std::uint8_t kRight = 77;
inline constexpr std::uint8_t kEnd = 79;
inline constexpr std::uint8_t kDown = 80;
inline constexpr std::uint8_t kPageDown = 81;
inline constexpr std::uint8_t kInsert = 82;
inline constexpr std::uint8_t kDelete = 83;
inline constexpr std::uint8_t kF11 = 87;
inline constexpr std::uint8_t kF12 = 88;
}  // namespace makeCode

namespace queueCode {
inline constexpr std::uint8_t kShiftF1 = 84;
inline constexpr std::uint8_t kCtrlLeft = 115;
inline constexpr std::uint8_t kCtrlRight = 116;
inline constexpr std::uint8_t kCtrlEnd = 117;
inline constexpr std::uint8_t kCtrlPageDown = 118;
inline constexpr std::uint8_t kCtrlHome = 119;
inline constexpr std::uint8_t kF11 = 133;
inline constexpr std::uint8_t kF12 = 134;
}  // namespace queueCode

}  // namespace vorpax
