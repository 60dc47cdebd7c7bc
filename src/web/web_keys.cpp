#include "web/web_keys.h"

#include <array>
#include <optional>
#include <string_view>
#include <utility>

#include "pc/frontend_keys.h"
#include "pc/pc_keys.h"

namespace vorpax {
namespace {

KeyModifiers modifiersOf(const WebKey& key) {
  KeyModifiers modifiers;
  modifiers.shift = key.shift;
  modifiers.ctrl = key.ctrl;
  modifiers.alt = key.alt || key.altGraph;  // AltGr counts as Alt where it types no character
  modifiers.capsLock = key.capsLock;
  return modifiers;
}

std::vector<KeyEvent> one(std::optional<KeyEvent> key) {
  if (!key) return {};
  return {*key};
}

bool isAltKey(std::string_view code) {
  return code == "AltLeft" || code == "AltRight";
}

// Shift, Ctrl, Alt, Meta and the locks: they change other keys and type nothing.
bool isModifierKey(std::string_view code) {
  constexpr std::array<std::string_view, 13> kModifiers = {
      "ShiftLeft", "ShiftRight", "ControlLeft", "ControlRight", "AltLeft", "AltRight",  "MetaLeft",
      "MetaRight", "OSLeft",     "OSRight",     "CapsLock",     "NumLock", "ScrollLock"};
  for (std::string_view modifier : kModifiers) {
    if (code == modifier) return true;
  }
  return false;
}

// The separate block and the function keys.
std::optional<NamedKey> namedKeyOf(std::string_view code) {
  constexpr std::array<std::pair<std::string_view, NamedKey>, 10> kBlock = {{
      {"ArrowUp", NamedKey::Up},
      {"ArrowDown", NamedKey::Down},
      {"ArrowLeft", NamedKey::Left},
      {"ArrowRight", NamedKey::Right},
      {"Home", NamedKey::Home},
      {"End", NamedKey::End},
      {"PageUp", NamedKey::PageUp},
      {"PageDown", NamedKey::PageDown},
      {"Insert", NamedKey::Insert},
      {"Delete", NamedKey::Delete},
  }};
  for (const auto& [name, key] : kBlock) {
    if (code == name) return key;
  }
  constexpr std::array<std::string_view, 12> kFunctionKeys = {
      "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12"};
  for (std::size_t i = 0; i < kFunctionKeys.size(); ++i) {
    if (code == kFunctionKeys[i]) {
      return static_cast<NamedKey>(static_cast<std::size_t>(NamedKey::F1) + i);
    }
  }
  return std::nullopt;
}

// The keypad's digit (0..9), 10 for its point; nothing for other keys.
std::optional<int> keypadDigitOf(std::string_view code) {
  constexpr std::string_view kDigit = "Numpad";
  if (code == "NumpadDecimal") return kKeypadPoint;
  if (code.size() == kDigit.size() + 1 && code.substr(0, kDigit.size()) == kDigit) {
    const char c = code.back();
    if (c >= '0' && c <= '9') return c - '0';
  }
  return std::nullopt;
}

std::vector<KeyEvent> keypadDigitPress(WebKeyMapper& mapper, int digit, const WebKey& key) {
  const KeyModifiers modifiers = modifiersOf(key);
  if (modifiers.alt) {
    typeAltCodeDigit(mapper.altCode, digit);
    return {};
  }
  // The browser says which the key is: with NumLock (inverted by Shift) it
  // types its digit, without it it names a cursor key. Its word is taken over
  // NumLock's state, which some systems do not report (a keypad that always
  // types digits reads as NumLock off) and which Shift may have been let go of
  // by the system for the press.
  if (key.character != 0 && !key.ctrl) return {keypadCharacterKey(digit)};
  return one(keypadCursorKeyEvent(digit, modifiers));
}

// Keys with a character of their own, whatever the layout types there.
std::optional<OwnCharacterKey> ownCharacterKeyOf(std::string_view code) {
  constexpr std::array<std::pair<std::string_view, OwnCharacterKey>, 9> kOwn = {{
      {"Escape", OwnCharacterKey::Escape},
      {"Enter", OwnCharacterKey::Enter},
      {"Backspace", OwnCharacterKey::Backspace},
      {"Tab", OwnCharacterKey::Tab},
      {"NumpadSubtract", OwnCharacterKey::KeypadMinus},
      {"NumpadAdd", OwnCharacterKey::KeypadPlus},
      {"NumpadMultiply", OwnCharacterKey::KeypadTimes},
      {"NumpadEnter", OwnCharacterKey::KeypadEnter},
      {"NumpadDivide", OwnCharacterKey::KeypadSlash},
  }};
  for (const auto& [name, key] : kOwn) {
    if (code == name) return key;
  }
  return std::nullopt;
}

// The character of the US key at the code's place: "KeyA" 'a', "Digit1" '1',
// "Minus" '-'; nothing for places a US keyboard has no character key at.
std::optional<char32_t> usCharacterOf(std::string_view code) {
  constexpr std::string_view kKey = "Key";
  constexpr std::string_view kDigit = "Digit";
  if (code.size() == kKey.size() + 1 && code.substr(0, kKey.size()) == kKey) {
    const char c = code.back();
    if (c >= 'A' && c <= 'Z') return static_cast<char32_t>(c - 'A' + 'a');
    return std::nullopt;
  }
  if (code.size() == kDigit.size() + 1 && code.substr(0, kDigit.size()) == kDigit) {
    const char c = code.back();
    if (c >= '0' && c <= '9') return static_cast<char32_t>(c);
    return std::nullopt;
  }
  constexpr std::array<std::pair<std::string_view, char>, 12> kPunctuation = {{
      {"Minus", '-'},
      {"Equal", '='},
      {"BracketLeft", '['},
      {"BracketRight", ']'},
      {"Backslash", '\\'},
      {"Semicolon", ';'},
      {"Quote", '\''},
      {"Backquote", '`'},
      {"Comma", ','},
      {"Period", '.'},
      {"Slash", '/'},
      {"Space", ' '},
  }};
  for (const auto& [name, character] : kPunctuation) {
    if (code == name) return static_cast<char32_t>(character);
  }
  return std::nullopt;
}

std::vector<KeyEvent> keyDownEvents(WebKeyMapper& mapper, const WebKey& key) {
  const std::string_view code = key.code;
  const KeyModifiers modifiers = modifiersOf(key);
  if (std::optional<int> digit = keypadDigitOf(code)) {
    return keypadDigitPress(mapper, *digit, key);
  }
  if (std::optional<NamedKey> named = namedKeyOf(code)) {
    return one(separateKeyEvent(*named, modifiers));
  }
  if (std::optional<OwnCharacterKey> own = ownCharacterKeyOf(code)) {
    return one(ownCharacterKeyEvent(*own, modifiers));
  }
  if (code == "Pause") {
    if (modifiers.ctrl) return {ctrlBreakKey()};
    return {};
  }
  // Ctrl and the left Alt make the PC's combinations of the US key at this
  // place; with AltGr the character is the layout's.
  if (!key.altGraph && (key.ctrl || key.alt)) {
    std::optional<char32_t> us = usCharacterOf(code);
    if (!us) return {};
    return one(withModifiers(*asciiKey(*us), modifiers));
  }
  if (key.character == 0) return {};
  return one(unicodeKey(key.character));
}

}  // namespace

std::vector<KeyEvent> mapWebKey(WebKeyMapper& mapper, const WebKey& key) {
  if (key.type == WebKeyType::Up) {
    if (!isAltKey(key.code)) return {};
    return one(finishAltCode(mapper.altCode));
  }
  // The modifiers alone type nothing, and an Alt code goes on past them (Alt
  // held repeats its keydown).
  if (isModifierKey(key.code)) return {};
  const bool typingCode = keypadDigitOf(key.code).has_value() && modifiersOf(key).alt;
  if (!typingCode) forgetHeldKeys(mapper);
  if (key.meta) return {};
  return keyDownEvents(mapper, key);
}

void forgetHeldKeys(WebKeyMapper& mapper) {
  mapper.altCode = AltCode{};
}

bool pageTakesKey(const WebKey& key) {
  return !key.meta;
}

}  // namespace vorpax
