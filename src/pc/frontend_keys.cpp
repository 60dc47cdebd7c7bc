/*
 * Translates physical keys, already named by a frontend, into PC key events. Each function picks
 * the make code and character, then leaves Shift, Ctrl and Alt to the rules and tables of pc_keys.
 * Alt codes are the one case with state: the caller keeps an AltCode, feeds it digits while Alt is
 * down and finishes it on release.
 */
#include "pc/frontend_keys.h"

#include "pc/key_codes.h"

namespace vorpax {

std::optional<KeyEvent> ownCharacterKeyEvent(OwnCharacterKey key, KeyModifiers modifiers) {
  bool extended = false;
  KeyEvent event;
  switch (key) {
    case OwnCharacterKey::Escape:
      event = characterKey(makeCode::kEscape, 27);
      break;
    case OwnCharacterKey::Enter:
      event = characterKey(makeCode::kEnter, 13);
      break;
    case OwnCharacterKey::Backspace:
      event = characterKey(makeCode::kBackspace, 8);
      break;
    case OwnCharacterKey::Tab:
      event = characterKey(makeCode::kTab, 9);
      break;
    case OwnCharacterKey::KeypadMinus:
      event = characterKey(74, '-');
      break;
    case OwnCharacterKey::KeypadPlus:
      event = characterKey(78, '+');
      break;
    case OwnCharacterKey::KeypadTimes:
      event = characterKey(55, '*');
      break;
    case OwnCharacterKey::KeypadEnter:
      event = characterKey(makeCode::kEnter, 13);
      extended = true;
      break;
    case OwnCharacterKey::KeypadSlash:
      event = characterKey(53, '/');
      extended = true;
      break;
  }
  std::optional<KeyEvent> modified = withModifiers(event, modifiers);
  // Set last because withModifiers may build a new event: Ctrl with the keypad's Enter becomes
  // character 10 and would lose a prefix set earlier.
  if (modified && extended) modified->extendedPrefix = true;
  return modified;
}

std::optional<KeyEvent> separateKeyEvent(NamedKey key, KeyModifiers modifiers) {
  const bool arrow = key == NamedKey::Up || key == NamedKey::Down || key == NamedKey::Left ||
                     key == NamedKey::Right;
  return namedKeyEvent(key, modifiers, inCursorBlock(key) && !arrow);
}

KeyEvent keypadCharacterKey(int digit) {
  // The point is 10, one past the ten entries of keypadDigitKey, so it is dealt with first.
  if (digit == kKeypadPoint) return characterKey(makeCode::kDelete, '.');
  return characterKey(makeCodeOf(keypadDigitKey(digit)), static_cast<std::uint8_t>('0' + digit));
}

std::optional<KeyEvent> keypadCursorKeyEvent(int digit, KeyModifiers modifiers) {
  modifiers.shift = false;
  const NamedKey key = digit == kKeypadPoint ? NamedKey::Delete : keypadDigitKey(digit);
  return namedKeyEvent(key, modifiers, false);
}

void typeAltCodeDigit(AltCode& code, int digit) {
  if (digit == kKeypadPoint) return;
  code.typing = true;
  // Reducing at each digit gives the same result as reducing once at the end, and cannot overflow:
  // 1, 2, 3, 4 runs 1, 12, 123, 210.
  code.value = (code.value * 10 + digit) % 256;
}

std::optional<KeyEvent> finishAltCode(AltCode& code) {
  const AltCode typed = code;
  // Cleared even when nothing was typed, so the next Alt starts from zero.
  code = AltCode{};
  // `typing` tells a typed 0, which yields character 0, from no digits at all.
  if (!typed.typing) return std::nullopt;
  return characterKey(0, static_cast<std::uint8_t>(typed.value));
}

}  // namespace vorpax
