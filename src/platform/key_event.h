#pragma once
// A key-down event as the PC keyboard reports it: the scan code, whether the
// extended-key prefix (0E0h) came before it, and the character it produces, if
// any. Terminal input, scripts and tests all speak in these events.

#include <cstdint>

namespace vorpax {

struct KeyEvent {
  // The key's make code as the keyboard sends it, whatever Shift, Ctrl or Alt
  // say: Shift+F1 and Ctrl+F1 both send 59. Key traps recognise presses by it.
  std::uint8_t scanCode = 0;
  bool extendedPrefix = false;  // the separate cursor block of a 101/102-key keyboard
  bool hasCharacter = false;
  std::uint8_t character = 0;  // meaningful only when hasCharacter
  // For a key without a character: the code the key queue holds after the 0,
  // which tells shifted forms apart (Shift+F1 84, Ctrl+Left 115, Ctrl-Break 0).
  std::uint8_t keyCode = 0;
  friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

// A key that produces a character (letters, Enter, Escape, Ctrl+letter, ...).
constexpr KeyEvent characterKey(std::uint8_t scanCode, std::uint8_t character) {
  return KeyEvent{scanCode, false, true, character, 0};
}
// A key without a character; keyCode is what the key queue holds after the 0.
constexpr KeyEvent functionKey(std::uint8_t scanCode, std::uint8_t keyCode,
                               bool extendedPrefix = false) {
  return KeyEvent{scanCode, extendedPrefix, false, 0, keyCode};
}
constexpr KeyEvent functionKey(std::uint8_t scanCode) {
  return functionKey(scanCode, scanCode);
}

// Where the recognition side delivers key-down events. Implemented by the
// keyboard service; safe to call from any thread.
class KeySink {
 public:
  virtual ~KeySink() = default;
  virtual void keyDown(const KeyEvent& event) = 0;
};

// Passes key-down events on to a sink named later: a pacer that delivers keys
// must exist before the console whose keyboard receives them.
struct KeyRelay final : KeySink {
  void keyDown(const KeyEvent& event) override { target->keyDown(event); }
  KeySink* target = nullptr;
};

// Scan codes the program names (PC keyboard, set 1).
namespace scan {
inline constexpr std::uint8_t kEscape = 1;
inline constexpr std::uint8_t kBackspace = 14;
inline constexpr std::uint8_t kTab = 15;
inline constexpr std::uint8_t kEnter = 28;
inline constexpr std::uint8_t kSpace = 57;
inline constexpr std::uint8_t kF1 = 59;  // F1..F10 are 59..68
inline constexpr std::uint8_t kF10 = 68;
inline constexpr std::uint8_t kF11 = 133;
inline constexpr std::uint8_t kF12 = 134;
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
inline constexpr std::uint8_t kShiftF1 = 84;
inline constexpr std::uint8_t kCtrlLeft = 115;
inline constexpr std::uint8_t kCtrlRight = 116;
inline constexpr std::uint8_t kCtrlEnd = 117;
inline constexpr std::uint8_t kCtrlPageDown = 118;
inline constexpr std::uint8_t kCtrlHome = 119;
}  // namespace scan

}  // namespace vorpax
