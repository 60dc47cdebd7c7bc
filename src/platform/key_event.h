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
// keyboard service, and by a live frontend's KeyInbox that holds them for the
// pacer; both are safe to call from any thread.
class KeySink {
 public:
  virtual ~KeySink() = default;
  virtual void keyDown(const KeyEvent& event) = 0;
};

}  // namespace vorpax
