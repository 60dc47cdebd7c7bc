#pragma once
// The PC keyboard as a terminal frontend needs it: which key (make code) types
// an ASCII character on a US layout, what Ctrl and Alt turn a key into, the
// codes of the named keys (cursor keys, Home, F1, ...) with Shift, Ctrl and Alt,
// and the code-page-437 code of a Unicode character.

#include <cstdint>
#include <optional>

#include "platform/key_event.h"

namespace vorpax {

struct KeyModifiers {
  bool shift = false;
  bool alt = false;
  bool ctrl = false;
  bool capsLock = false;
};

// A terminal's modifier parameter: 1 + the bits Shift 1, Alt 2, Ctrl 4, Super 8,
// Hyper 16, Meta 32, CapsLock 64, NumLock 128 (a value below 1 counts as 1).
// Super, Hyper, Meta and NumLock have no PC meaning and are ignored. Values
// beyond every bit are malformed.
std::optional<KeyModifiers> decodeModifiers(std::int64_t parameter);

// The key that types an ASCII character (32..126) on a US layout.
std::optional<KeyEvent> asciiKey(char32_t character);
// The key typed as one byte 0..127 in a terminal: control codes as Ctrl
// letters, Tab, Enter, Backspace (8 and 127), printable characters; byte 0 is
// Ctrl-2 (the PC's NUL key, 0, 3). Byte 27 is Escape.
KeyEvent byteKey(std::uint8_t byte);
// The character Shift makes of an ASCII key on a US layout ('a' 'A', '1' '!');
// any other character is returned as it is.
char32_t shiftedAscii(char32_t character);
// A character key for a Unicode code point: ASCII with its US key, anything
// else as its code-page-437 code with scan code 0, as Alt+keypad typing gives.
std::optional<KeyEvent> unicodeKey(char32_t codePoint);

// What the PC makes of a key when Alt or Ctrl is held, judged by its make
// code: Alt+A is 0, 30; Alt+1 is 0, 120; Ctrl+C is the character 3. Nothing for
// combinations the PC ignores.
std::optional<KeyEvent> withAlt(const KeyEvent& key);
std::optional<KeyEvent> withCtrl(const KeyEvent& key);
// Applies Alt, else Ctrl, else Shift (the PC's order of precedence) to a
// character key; Shift changes only Tab (0, 15), the character itself is
// already the shifted one.
std::optional<KeyEvent> withModifiers(const KeyEvent& key, KeyModifiers modifiers);

// Keys without a character that terminals send as control sequences.
enum class NamedKey : std::uint8_t {
  Up,
  Down,
  Left,
  Right,
  Home,
  End,
  PageUp,
  PageDown,
  Insert,
  Delete,
  Begin,  // keypad 5 without NumLock
  F1,
  F2,
  F3,
  F4,
  F5,
  F6,
  F7,
  F8,
  F9,
  F10,
  F11,
  F12,
};

// Whether a 101/102-key keyboard also has this key in its separate cursor block.
bool inCursorBlock(NamedKey key);
std::uint8_t makeCodeOf(NamedKey key);
// The key event with the key queue's code for the modifiers (Alt, else Ctrl,
// else Shift): Ctrl+Right 116, Shift+F1 84, Alt+F12 140. Nothing when the PC
// gives the combination no code.
std::optional<KeyEvent> namedKeyEvent(NamedKey key, KeyModifiers modifiers,
                                      bool extendedPrefix = false);
// The named key a keypad digit doubles as without NumLock: 8 is Up, 0 Insert.
NamedKey keypadDigitKey(int digit);
// Ctrl+Pause: the key queue holds 0, 0.
KeyEvent ctrlBreakKey();

// The code-page-437 code (127..255) showing the character, if there is one.
// The glyphs of the control codes 1..31 are left out: typing them would act as
// control keys.
std::optional<std::uint8_t> cp437CodeOf(char32_t codePoint);

}  // namespace vorpax
