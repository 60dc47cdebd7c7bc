/*
 * Turns one parsed control sequence into the PC key events it stands for and appends them to a
 * list; a sequence without a PC meaning appends nothing. The introducer chooses between the SS3
 * and the CSI forms, and the final byte chooses the form within them. Letter, tilde and rxvt forms
 * look up a named key, while the kitty and modifyOtherKeys forms carry a key code that
 * appendCodeKey() sorts into control, keypad and character keys. No state is kept between calls.
 */
#include "terminal/sequence_keys.h"

#include <optional>

#include "pc/pc_keys.h"

namespace vorpax {

namespace {

// Key codes of the kitty keyboard protocol that have a PC meaning.
namespace kitty {
inline constexpr std::int32_t kTab = 9;
inline constexpr std::int32_t kEnter = 13;
inline constexpr std::int32_t kEscape = 27;
inline constexpr std::int32_t kBackspace = 127;
inline constexpr std::int32_t kScrollLock = 57359;
inline constexpr std::int32_t kPause = 57362;
inline constexpr std::int32_t kKeypad0 = 57399;  // KP_0..KP_9 follow one another
inline constexpr std::int32_t kKeypad9 = 57408;
inline constexpr std::int32_t kKeypadDecimal = 57409;
inline constexpr std::int32_t kKeypadDivide = 57410;
inline constexpr std::int32_t kKeypadMultiply = 57411;
inline constexpr std::int32_t kKeypadSubtract = 57412;
inline constexpr std::int32_t kKeypadAdd = 57413;
inline constexpr std::int32_t kKeypadEnter = 57414;
inline constexpr std::int32_t kKeypadEqual = 57415;
inline constexpr std::int32_t kKeypadSeparator = 57416;
inline constexpr std::int32_t kKeypadLeft = 57417;  // then RIGHT, UP, DOWN, PAGE_UP, ...
inline constexpr std::int32_t kKeypadBegin = 57427;
// U+E000 to U+F8FF, Unicode's private use area: the protocol numbers keys there that have no
// character of their own.
inline constexpr std::int32_t kPrivateUseFirst = 57344;
inline constexpr std::int32_t kPrivateUseLast = 63743;
}  // namespace kitty

// Takes an optional so that a lookup's result can be passed on unchecked; an empty one adds no
// key.
void append(std::vector<KeyEvent>& keys, std::optional<KeyEvent> key) {
  if (key) keys.push_back(*key);
}

// The modifiers of a key-down from the field "mods:event" at `index`; nothing
// for a release (event 3), an unknown event type or a malformed modifier.
std::optional<KeyModifiers> pressModifiers(const ControlSequence& sequence, int index) {
  std::int32_t event = sequenceParam(sequence, index, 1);
  // Event 1 is a press and 2 a repeat; a missing one counts as a press. So \"5\" and \"5:2\" pass,
  // while \"5:3\" gives nothing.
  if (event != kAbsentParam && event != 1 && event != 2) return std::nullopt;
  return decodeModifiers(sequenceParam(sequence, index, 0));
}

// Serves CSI and SS3 alike, because terminals send the cursor keys as CSI A in normal mode and as
// SS3 A in application mode.
std::optional<NamedKey> letterKey(std::uint8_t finalByte) {
  switch (finalByte) {
    case 'A':
      return NamedKey::Up;
    case 'B':
      return NamedKey::Down;
    case 'C':
      return NamedKey::Right;
    case 'D':
      return NamedKey::Left;
    case 'H':
      return NamedKey::Home;
    case 'F':
      return NamedKey::End;
    case 'E':
      return NamedKey::Begin;
    case 'P':
      return NamedKey::F1;
    case 'Q':
      return NamedKey::F2;
    case 'R':
      return NamedKey::F3;
    case 'S':
      return NamedKey::F4;
    default:
      return std::nullopt;
  }
}

// rxvt's lower-case arrows: CSI a..d with Shift, SS3 a..d with Ctrl.
std::optional<NamedKey> rxvtArrow(std::uint8_t finalByte) {
  switch (finalByte) {
    case 'a':
      return NamedKey::Up;
    case 'b':
      return NamedKey::Down;
    case 'c':
      return NamedKey::Right;
    case 'd':
      return NamedKey::Left;
    default:
      return std::nullopt;
  }
}

NamedKey functionKeyNumber(int n) {  // n = 1 for F1
  // Relies on NamedKey listing the function keys in a row from F1; the callers pass 1 to 10.
  return static_cast<NamedKey>(static_cast<int>(NamedKey::F1) + n - 1);
}

struct TildeKey {
  NamedKey key;
  bool shifted = false;  // rxvt and the Linux console send Shift+F3..F10 as keys of their own
};

std::optional<TildeKey> tildeKey(std::int32_t number) {
  switch (number) {
    // Terminals differ on Home and End: some send 1 and 4, others 7 and 8.
    case 1:
    case 7:
      return TildeKey{NamedKey::Home};
    case 2:
      return TildeKey{NamedKey::Insert};
    case 3:
      return TildeKey{NamedKey::Delete};
    case 4:
    case 8:
      return TildeKey{NamedKey::End};
    case 5:
      return TildeKey{NamedKey::PageUp};
    case 6:
      return TildeKey{NamedKey::PageDown};
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return TildeKey{functionKeyNumber(number - 10)};
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      // The numbers skip 16, so the offset grows by one: 15 - 10 is F5, and 17 - 11 is F6.
      return TildeKey{functionKeyNumber(number - 11)};
    case 23:
      return TildeKey{NamedKey::F11};
    case 24:
      return TildeKey{NamedKey::F12};
    case 25:
    case 26:
      // 25 - 22 gives Shift+F3. The numbers skip 27 and 30, hence the other offsets below: 28 - 23
      // is F5 and 31 - 24 is F7.
      return TildeKey{functionKeyNumber(number - 22), true};
    case 28:
    case 29:
      return TildeKey{functionKeyNumber(number - 23), true};
    case 31:
    case 32:
    case 33:
    case 34:
      return TildeKey{functionKeyNumber(number - 24), true};
    default:
      return std::nullopt;
  }
}

// A key that types a character, given by its code point (the unshifted key in
// the kitty protocol), the shifted and base-layout alternatives when sent.
void appendCodePointKey(std::int32_t code, std::int32_t shifted, std::int32_t base,
                        KeyModifiers modifiers, std::vector<KeyEvent>& keys) {
  if (modifiers.alt || modifiers.ctrl) {
    // Ctrl and Alt act on the physical key; a non-US layout names it by its base key.
    std::int32_t layoutKey = code;
    // Ctrl with the Cyrillic letter U+0441 (code 1089) and base key 99 becomes Ctrl+C. An ASCII
    // code is kept even when the base key differs, so on a French layout Ctrl+A stays Ctrl+A.
    if (code >= 128 && base != kAbsentParam && base < 128) layoutKey = base;
    if (auto key = unicodeKey(static_cast<char32_t>(layoutKey))) {
      append(keys, withModifiers(*key, modifiers));
    }
    return;
  }
  auto character = static_cast<char32_t>(code);
  if (modifiers.shift) {
    // The terminal's own shifted character comes first, as it follows the user's layout;
    // shiftedAscii() fills in when none was sent.
    character = shifted != kAbsentParam ? static_cast<char32_t>(shifted) : shiftedAscii(character);
  }
  bool letter = (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z');
  // Flipping bit 0x20 changes the case of an ASCII letter, so Caps Lock undoes Shift: code 97 with
  // shifted 65 is 'A' (0x41), which turns back into 'a' (0x61).
  if (modifiers.capsLock && letter) character ^= 0x20;
  append(keys, unicodeKey(character));
}

void appendKeypadKey(std::int32_t code, KeyModifiers modifiers, std::vector<KeyEvent>& keys) {
  if (code >= kitty::kKeypad0 && code <= kitty::kKeypad9) {
    int digit = code - kitty::kKeypad0;
    NamedKey key = keypadDigitKey(digit);
    if (modifiers.alt) return;  // Alt+keypad digits compose a code on the PC; nothing to send alone
    if (modifiers.ctrl) {
      append(keys, namedKeyEvent(key, modifiers));
      return;
    }
    // The make code is the keypad key's, so the event differs from that of the same digit
    // elsewhere: code 57406 is digit 7 and gives the character '7'.
    keys.push_back(characterKey(makeCodeOf(key), static_cast<std::uint8_t>('0' + digit)));
    return;
  }
  if (code >= kitty::kKeypadLeft && code <= kitty::kKeypadBegin) {
    // Indexed by the distance from kKeypadLeft, so the order must follow the protocol's codes:
    // 57417 is entry 0, Left, and 57427 is entry 10, Begin.
    constexpr NamedKey kKeys[] = {NamedKey::Left,   NamedKey::Right,  NamedKey::Up,
                                  NamedKey::Down,   NamedKey::PageUp, NamedKey::PageDown,
                                  NamedKey::Home,   NamedKey::End,    NamedKey::Insert,
                                  NamedKey::Delete, NamedKey::Begin};
    append(keys, namedKeyEvent(kKeys[code - kitty::kKeypadLeft], modifiers));
    return;
  }
  std::optional<KeyEvent> key;
  switch (code) {
    case kitty::kKeypadDecimal:
      key = characterKey(83, '.');
      break;
    case kitty::kKeypadDivide:
      key = characterKey(53, '/');
      break;
    case kitty::kKeypadMultiply:
      key = characterKey(55, '*');
      break;
    case kitty::kKeypadSubtract:
      key = characterKey(74, '-');
      break;
    case kitty::kKeypadAdd:
      key = characterKey(78, '+');
      break;
    case kitty::kKeypadEnter:
      key = byteKey('\r');
      break;
    case kitty::kKeypadEqual:
      key = characterKey(13, '=');
      break;
    case kitty::kKeypadSeparator:
      key = characterKey(51, ',');
      break;
    default:
      // Must return: the other cases each set the key, which is dereferenced below without a test.
      return;
  }
  append(keys, withModifiers(*key, modifiers));
}

// A key by its kitty key code (also used for the modifyOtherKeys form).
void appendCodeKey(std::int32_t code, std::int32_t shifted, std::int32_t base,
                   KeyModifiers modifiers, std::vector<KeyEvent>& keys) {
  // The order of the tests matters: Escape, Enter, Tab, Backspace, Pause, ScrollLock and the
  // keypad keys all lie in the ranges dropped further down as control or private-use codes, so
  // they must be picked out first.
  switch (code) {
    case kitty::kEscape:
    case kitty::kEnter:
    case kitty::kTab:
    case kitty::kBackspace:
      append(keys, withModifiers(byteKey(static_cast<std::uint8_t>(code)), modifiers));
      return;
    case kitty::kPause:
    case kitty::kScrollLock:  // Ctrl+ScrollLock was Break on the first PC keyboards
      if (modifiers.ctrl) keys.push_back(ctrlBreakKey());
      return;
    default:
      break;
  }
  if (code >= kitty::kKeypad0 && code <= kitty::kKeypadBegin) {
    appendKeypadKey(code, modifiers, keys);
    return;
  }
  bool control = code < 32 || (code >= 127 && code < 160);
  bool privateUse = code >= kitty::kPrivateUseFirst && code <= kitty::kPrivateUseLast;
  if (control || privateUse) return;  // F13 and up, media keys, lone modifier keys...
  appendCodePointKey(code, shifted, base, modifiers, keys);
}

// CSI code:shifted:base ; mods:event ; text u
void appendKittyKey(const ControlSequence& sequence, std::vector<KeyEvent>& keys) {
  if (sequence.paramCount > 3) return;
  std::int32_t code = sequenceParam(sequence, 0);
  auto modifiers = pressModifiers(sequence, 1);
  if (code == kAbsentParam || !modifiers) return;
  // CSI 97:65 ; 2 ; 65 u gives 'A' straight from its text, and the modifiers are not applied a
  // second time. Each character of a longer text becomes a key of its own. When the text holds
  // nothing but empty fields or codes below 32, the key code decides after all.
  if (sequence.paramCount == 3) {  // the text the key produced, when the terminal reports it
    bool hasText = false;
    for (int i = 0; i < sequence.subCount[2]; ++i) {
      std::int32_t character = sequenceParam(sequence, 2, i);
      if (character == kAbsentParam || character < 32) continue;
      hasText = true;
      append(keys, unicodeKey(static_cast<char32_t>(character)));
    }
    if (hasText) return;
  }
  appendCodeKey(code, sequenceParam(sequence, 0, 1), sequenceParam(sequence, 0, 2), *modifiers,
                keys);
}

// CSI 1 ; mods:event letter (the 1 may be left out).
void appendLetterKey(const ControlSequence& sequence, NamedKey key, bool keypadDistinguished,
                     std::vector<KeyEvent>& keys) {
  std::int32_t first = sequenceParam(sequence, 0);
  // CSI A has no parameters and CSI 1 ; 5 A has two; both pass. Another first number means
  // something else: a cursor position report such as CSI 24 ; 80 R ends like F3 and must not
  // become a key.
  if (sequence.paramCount > 2 || (first != kAbsentParam && first != 1)) return;
  if (auto modifiers = pressModifiers(sequence, 1)) {
    append(keys, namedKeyEvent(key, *modifiers, keypadDistinguished));
  }
}

// CSI number ; mods:event ~
void appendTildeKey(const ControlSequence& sequence, bool keypadDistinguished,
                    std::vector<KeyEvent>& keys) {
  std::int32_t number = sequenceParam(sequence, 0);
  if (number == 27) {  // modifyOtherKeys: CSI 27 ; mods ; code ~
    // This form has no event type, so the modifiers are decoded directly. CSI 27 ; 5 ; 105 ~ is
    // Ctrl with code 105, 'i', which a plain control byte could not tell from Tab.
    auto modifiers = decodeModifiers(sequenceParam(sequence, 1));
    std::int32_t code = sequenceParam(sequence, 2);
    if (sequence.paramCount == 3 && modifiers && code != kAbsentParam) {
      appendCodeKey(code, kAbsentParam, kAbsentParam, *modifiers, keys);
    }
    return;
  }
  if (number >= kitty::kPrivateUseFirst) {  // kitty sends KP_BEGIN as CSI 57427 ~
    appendKittyKey(sequence, keys);
    return;
  }
  auto key = tildeKey(number);
  auto modifiers = pressModifiers(sequence, 1);
  if (sequence.paramCount > 2 || !key || !modifiers) return;
  // CSI 25 ~ is Shift+F3 without any modifier field; a Shift that the field does name is kept.
  modifiers->shift = modifiers->shift || key->shifted;
  append(keys, namedKeyEvent(key->key, *modifiers, keypadDistinguished));
}

// rxvt: CSI number ^ (Ctrl), CSI number @ (Ctrl+Shift), CSI number $ (Shift).
void appendRxvtKey(const ControlSequence& sequence, KeyModifiers modifiers,
                   bool keypadDistinguished, std::vector<KeyEvent>& keys) {
  auto key = tildeKey(sequenceParam(sequence, 0));
  // The final byte gives the modifiers, so the number must stand alone. CSI 11 ^ is Ctrl+F1, and
  // CSI 25 ^ is Ctrl+Shift+F3, with the Shift from the table.
  if (sequence.paramCount != 1 || !key) return;
  modifiers.shift = modifiers.shift || key->shifted;
  append(keys, namedKeyEvent(key->key, modifiers, keypadDistinguished));
}

void appendCsiKeys(const ControlSequence& sequence, bool keypadDistinguished,
                   std::vector<KeyEvent>& keys) {
  // Sequences with a private marker or an intermediate byte are the terminal's reports, such as
  // CSI ? 2026 ; 2 $ y, and not keys.
  if (sequence.privateMarker != 0 || sequence.intermediate != 0) return;
  const std::uint8_t final = sequence.finalByte;
  if (auto key = letterKey(final)) {
    appendLetterKey(sequence, *key, keypadDistinguished, keys);
    return;
  }
  if (auto arrow = rxvtArrow(final)) {
    if (sequence.paramCount == 0) {
      append(keys, namedKeyEvent(*arrow, KeyModifiers{.shift = true}, keypadDistinguished));
    }
    return;
  }
  switch (final) {
    case 'Z': {  // back tab
      std::int32_t first = sequenceParam(sequence, 0);
      auto modifiers = pressModifiers(sequence, 1);
      if (sequence.paramCount > 2 || (first != kAbsentParam && first != 1) || !modifiers) return;
      // The final byte itself means Shift+Tab, so Shift is set even when CSI Z comes without
      // modifiers.
      modifiers->shift = true;
      append(keys, withModifiers(byteKey('\t'), *modifiers));
      return;
    }
    case '~':
      appendTildeKey(sequence, keypadDistinguished, keys);
      return;
    case '^':
      appendRxvtKey(sequence, KeyModifiers{.ctrl = true}, keypadDistinguished, keys);
      return;
    case '@':
      appendRxvtKey(sequence, KeyModifiers{.shift = true, .ctrl = true}, keypadDistinguished, keys);
      return;
    // '$' lies in the range of intermediate bytes, so this case is reached only when the parser
    // delivers it as the final byte.
    case '$':
      appendRxvtKey(sequence, KeyModifiers{.shift = true}, keypadDistinguished, keys);
      return;
    case 'u':
      appendKittyKey(sequence, keys);
      return;
    default:
      return;
  }
}

// The keypad in application mode: SS3 p..y are the digits 0..9.
std::optional<std::int32_t> applicationKeypadCode(std::uint8_t finalByte) {
  // Mapped to kitty's codes so that appendKeypadKey() serves both forms: 't' is 4 after 'p', which
  // gives 57403, the digit 4.
  if (finalByte >= 'p' && finalByte <= 'y') return kitty::kKeypad0 + (finalByte - 'p');
  switch (finalByte) {
    case 'n':
      return kitty::kKeypadDecimal;
    case 'o':
      return kitty::kKeypadDivide;
    case 'j':
      return kitty::kKeypadMultiply;
    case 'm':
      return kitty::kKeypadSubtract;
    case 'k':
      return kitty::kKeypadAdd;
    case 'M':
      return kitty::kKeypadEnter;
    case 'X':
      return kitty::kKeypadEqual;
    case 'l':
      return kitty::kKeypadSeparator;
    default:
      return std::nullopt;
  }
}

// SS3 final, with modifiers as ESC O 5 A (old xterm) or ESC O 1;5 A.
void appendSs3Keys(const ControlSequence& sequence, bool keypadDistinguished,
                   std::vector<KeyEvent>& keys) {
  if (sequence.privateMarker != 0 || sequence.intermediate != 0) return;
  std::optional<KeyModifiers> modifiers;
  // A single parameter is the modifier field itself, as in ESC O 5 A; with two, the first must be
  // 1 or empty and the second holds the modifiers. Three or more leave the modifiers unset, and
  // the sequence is dropped.
  if (sequence.paramCount <= 1) {
    modifiers = pressModifiers(sequence, 0);
  } else if (sequence.paramCount == 2) {
    std::int32_t first = sequenceParam(sequence, 0);
    if (first == kAbsentParam || first == 1) modifiers = pressModifiers(sequence, 1);
  }
  if (!modifiers) return;
  const std::uint8_t final = sequence.finalByte;
  if (auto key = letterKey(final)) {
    append(keys, namedKeyEvent(*key, *modifiers, keypadDistinguished));
  } else if (auto arrow = rxvtArrow(final)) {
    // The lower-case letter alone says Ctrl; other modifiers that were sent stay.
    modifiers->ctrl = true;
    append(keys, namedKeyEvent(*arrow, *modifiers, keypadDistinguished));
  } else if (auto code = applicationKeypadCode(final)) {
    appendKeypadKey(*code, *modifiers, keys);
  }
}

}  // namespace

// Adds to the end of the list and leaves the keys already there alone. An introducer other than
// 'O' is treated as CSI.
void appendSequenceKeys(const ControlSequence& sequence, bool keypadDistinguished,
                        std::vector<KeyEvent>& keys) {
  if (sequence.introducer == 'O') {
    appendSs3Keys(sequence, keypadDistinguished, keys);
  } else {
    appendCsiKeys(sequence, keypadDistinguished, keys);
  }
}

}  // namespace vorpax
