#pragma once
// What the frontends that see physical keys (the window, the web page) share
// in turning them into the PC's key-down events, once each has named the key
// in its own terms: the keys with a character of their own, the separate
// block with the rule that every arrow steers, the keypad, and Alt codes.

#include <cstdint>
#include <optional>

#include "pc/pc_keys.h"
#include "platform/key_event.h"

namespace vorpax {

// Keys that type a character of their own whatever the layout puts there.
enum class OwnCharacterKey : std::uint8_t {
  Escape,
  Enter,
  Backspace,
  Tab,
  KeypadMinus,
  KeypadPlus,
  KeypadTimes,
  KeypadEnter,  // the keypad's Enter and / are of the separate-key kind:
  KeypadSlash,  // they carry the extended prefix
};

// The key with the modifiers applied; nothing for combinations the PC ignores.
std::optional<KeyEvent> ownCharacterKeyEvent(OwnCharacterKey key, KeyModifiers modifiers);

// A key of the separate block or a function key. Every arrow acts as the
// keypad's (no extended prefix, so that it steers the fighter as the keypad's
// does, and keyboards without a keypad play); Home, End, PgUp, PgDn, Ins and
// Del carry the prefix.
std::optional<KeyEvent> separateKeyEvent(NamedKey key, KeyModifiers modifiers);

// The keypad's digits 0..9 and its point, kKeypadPoint.
inline constexpr int kKeypadPoint = 10;
// As the character it types with NumLock (make codes 71..83).
KeyEvent keypadCharacterKey(int digit);
// As the cursor key it is without NumLock (Shift has done its work when it
// turned NumLock's digits off, so it is left out).
std::optional<KeyEvent> keypadCursorKeyEvent(int digit, KeyModifiers modifiers);

// Alt held with keypad digits types the code they spell (modulo 256) when Alt
// is let go.
struct AltCode {
  bool typing = false;
  int value = 0;
};
// A keypad key pressed with Alt: its digit goes into the code (the point adds
// nothing).
void typeAltCodeDigit(AltCode& code, int digit);
// Alt let go: the character of the code typed, if one was; the code is done.
std::optional<KeyEvent> finishAltCode(AltCode& code);

}  // namespace vorpax
