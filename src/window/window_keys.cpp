#include "window/window_keys.h"

#include <optional>
#include <string_view>

#include "pc/frontend_keys.h"
#include "pc/pc_keys.h"

namespace vorpax {
namespace {

KeyAction keyAction(const KeyEvent& key) {
  return KeyAction{KeyActionKind::Key, key};
}

KeyModifiers modifiersOf(Uint16 mod) {
  KeyModifiers modifiers;
  modifiers.shift = (mod & KMOD_SHIFT) != 0;
  modifiers.ctrl = (mod & KMOD_CTRL) != 0;
  modifiers.alt = (mod & KMOD_ALT) != 0;
  modifiers.capsLock = (mod & KMOD_CAPS) != 0;
  return modifiers;
}

std::vector<KeyAction> one(std::optional<KeyEvent> key) {
  if (!key) return {};
  return {keyAction(*key)};
}

// The separate block and the function keys.
std::optional<NamedKey> namedKeyOf(SDL_Scancode scancode) {
  switch (scancode) {
    case SDL_SCANCODE_UP:
      return NamedKey::Up;
    case SDL_SCANCODE_DOWN:
      return NamedKey::Down;
    case SDL_SCANCODE_LEFT:
      return NamedKey::Left;
    case SDL_SCANCODE_RIGHT:
      return NamedKey::Right;
    case SDL_SCANCODE_HOME:
      return NamedKey::Home;
    case SDL_SCANCODE_END:
      return NamedKey::End;
    case SDL_SCANCODE_PAGEUP:
      return NamedKey::PageUp;
    case SDL_SCANCODE_PAGEDOWN:
      return NamedKey::PageDown;
    case SDL_SCANCODE_INSERT:
      return NamedKey::Insert;
    case SDL_SCANCODE_DELETE:
      return NamedKey::Delete;
    default:
      break;
  }
  if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12) {
    return static_cast<NamedKey>(static_cast<int>(NamedKey::F1) + (scancode - SDL_SCANCODE_F1));
  }
  return std::nullopt;
}

// The keypad's digit (0..9), 10 for its point; nothing for other keys.
std::optional<int> keypadDigitOf(SDL_Scancode scancode) {
  if (scancode >= SDL_SCANCODE_KP_1 && scancode <= SDL_SCANCODE_KP_9) {
    return 1 + (scancode - SDL_SCANCODE_KP_1);
  }
  if (scancode == SDL_SCANCODE_KP_0) return 0;
  if (scancode == SDL_SCANCODE_KP_PERIOD) return 10;
  return std::nullopt;
}

std::vector<KeyAction> keypadDigitPress(KeyMapper& mapper, int digit, Uint16 mod) {
  const KeyModifiers modifiers = modifiersOf(mod);
  if (modifiers.alt) {
    typeAltCodeDigit(mapper.altCode, digit);
    return {};
  }
  const bool numLock = (mod & KMOD_NUM) != 0;
  if (numLock != modifiers.shift && !modifiers.ctrl) return {keyAction(keypadCharacterKey(digit))};
  return one(keypadCursorKeyEvent(digit, modifiers));
}

// A key with a character of its own that SDL sends no text for, or sends as
// typed text of its layout that must not be taken twice.
std::optional<OwnCharacterKey> ownCharacterKeyOf(SDL_Scancode scancode) {
  switch (scancode) {
    case SDL_SCANCODE_ESCAPE:
      return OwnCharacterKey::Escape;
    case SDL_SCANCODE_RETURN:
      return OwnCharacterKey::Enter;
    case SDL_SCANCODE_BACKSPACE:
      return OwnCharacterKey::Backspace;
    case SDL_SCANCODE_TAB:
      return OwnCharacterKey::Tab;
    case SDL_SCANCODE_KP_MINUS:
      return OwnCharacterKey::KeypadMinus;
    case SDL_SCANCODE_KP_PLUS:
      return OwnCharacterKey::KeypadPlus;
    case SDL_SCANCODE_KP_MULTIPLY:
      return OwnCharacterKey::KeypadTimes;
    case SDL_SCANCODE_KP_ENTER:
      return OwnCharacterKey::KeypadEnter;
    case SDL_SCANCODE_KP_DIVIDE:
      return OwnCharacterKey::KeypadSlash;
    default:
      return std::nullopt;
  }
}

bool isScreenshotKey(SDL_Scancode scancode, Uint16 mod) {
  if (scancode == SDL_SCANCODE_PRINTSCREEN) return true;
  return scancode == SDL_SCANCODE_F12 && (mod & KMOD_CTRL) != 0 && (mod & KMOD_ALT) == 0;
}

// The window's own keys other than Alt+Enter; nothing for the program's keys.
std::optional<KeyActionKind> windowKeyOf(SDL_Scancode scancode, Uint16 mod) {
  const bool ctrl = (mod & KMOD_CTRL) != 0;
  const bool alt = (mod & KMOD_ALT) != 0;
  const bool shift = (mod & KMOD_SHIFT) != 0;
  if (isScreenshotKey(scancode, mod)) return KeyActionKind::Screenshot;
  switch (scancode) {
    case SDL_SCANCODE_PAUSE:
      if (!ctrl) return KeyActionKind::Pause;
      return std::nullopt;
    case SDL_SCANCODE_F11:
      if (ctrl && !alt) return KeyActionKind::NextScaleMode;
      if (!ctrl && !alt && !shift) return KeyActionKind::ShowKeys;
      return std::nullopt;
    case SDL_SCANCODE_VOLUMEDOWN:
      return KeyActionKind::Quieter;
    case SDL_SCANCODE_VOLUMEUP:
      return KeyActionKind::Louder;
    case SDL_SCANCODE_MUTE:
    case SDL_SCANCODE_AUDIOMUTE:
      return KeyActionKind::Mute;
    default:
      break;
  }
  if (!ctrl || alt) return std::nullopt;
  if (scancode == SDL_SCANCODE_F9) return KeyActionKind::Quieter;
  if (scancode == SDL_SCANCODE_F10) return KeyActionKind::Louder;
  if (scancode == SDL_SCANCODE_F8) return KeyActionKind::Mute;
  return std::nullopt;
}

// A press from SDL_KEYDOWN; nothing when its character comes as text.
std::optional<std::vector<KeyAction>> keyDownActions(KeyMapper& mapper, const SDL_Keysym& keysym) {
  const SDL_Scancode scancode = keysym.scancode;
  const Uint16 mod = keysym.mod;
  const KeyModifiers modifiers = modifiersOf(mod);
  if (std::optional<KeyActionKind> own = windowKeyOf(scancode, mod))
    return std::vector<KeyAction>{{*own, {}}};
  if (modifiers.alt && (scancode == SDL_SCANCODE_RETURN || scancode == SDL_SCANCODE_KP_ENTER)) {
    return std::vector<KeyAction>{{KeyActionKind::ToggleFullscreen, {}}};
  }
  if (std::optional<int> digit = keypadDigitOf(scancode)) {
    return keypadDigitPress(mapper, *digit, mod);
  }
  if (std::optional<NamedKey> named = namedKeyOf(scancode)) {
    return one(separateKeyEvent(*named, modifiers));
  }
  if (std::optional<OwnCharacterKey> own = ownCharacterKeyOf(scancode)) {
    return one(ownCharacterKeyEvent(*own, modifiers));
  }
  if (scancode == SDL_SCANCODE_PAUSE)
    return one(ctrlBreakKey());  // with Ctrl: Pause is the window's
  // Ctrl and the left Alt make the PC's combinations of the key the layout puts
  // there; the text SDL may send for them is not the press.
  const bool leftAlt = (mod & KMOD_LALT) != 0;
  if (modifiers.ctrl || leftAlt) {
    std::optional<KeyEvent> key;
    if (keysym.sym >= 32 && keysym.sym <= 126) key = asciiKey(static_cast<char32_t>(keysym.sym));
    if (!key) return std::vector<KeyAction>{};
    KeyModifiers held = modifiers;
    held.alt = leftAlt;
    return one(withModifiers(*key, held));
  }
  return std::nullopt;
}

// Decodes one UTF-8 sequence at the front of s and removes it; a malformed byte
// is skipped and gives nothing.
std::optional<char32_t> takeCodePoint(std::string_view& s) {
  const auto lead = static_cast<unsigned char>(s[0]);
  const int length = lead < 0x80             ? 1
                     : (lead & 0xE0) == 0xC0 ? 2
                     : (lead & 0xF0) == 0xE0 ? 3
                     : (lead & 0xF8) == 0xF0 ? 4
                                             : 0;
  if (length == 0 || s.size() < static_cast<std::size_t>(length)) {
    s.remove_prefix(1);
    return std::nullopt;
  }
  char32_t value = length == 1 ? lead : lead & (0x7Fu >> length);
  for (int i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(s[static_cast<std::size_t>(i)]);
    if ((next & 0xC0) != 0x80) {
      s.remove_prefix(1);
      return std::nullopt;
    }
    value = value << 6 | (next & 0x3Fu);
  }
  s.remove_prefix(static_cast<std::size_t>(length));
  return value;
}

std::vector<KeyAction> textActions(std::string_view text) {
  std::vector<KeyAction> actions;
  while (!text.empty()) {
    if (std::optional<char32_t> codePoint = takeCodePoint(text)) {
      if (std::optional<KeyEvent> key = unicodeKey(*codePoint)) actions.push_back(keyAction(*key));
    }
  }
  return actions;
}

bool isAltKey(SDL_Scancode scancode) {
  return scancode == SDL_SCANCODE_LALT || scancode == SDL_SCANCODE_RALT;
}

// Shift, Ctrl, Alt, the system's keys, AltGr where the layout puts it on a
// key of its own, and the locks: they change other keys and type nothing.
bool isModifierKey(SDL_Scancode scancode) {
  switch (scancode) {
    case SDL_SCANCODE_LSHIFT:
    case SDL_SCANCODE_RSHIFT:
    case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_RCTRL:
    case SDL_SCANCODE_LALT:
    case SDL_SCANCODE_RALT:
    case SDL_SCANCODE_LGUI:
    case SDL_SCANCODE_RGUI:
    case SDL_SCANCODE_MODE:
    case SDL_SCANCODE_CAPSLOCK:
    case SDL_SCANCODE_NUMLOCKCLEAR:
    case SDL_SCANCODE_SCROLLLOCK:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::vector<KeyAction> mapKeyEvent(KeyMapper& mapper, const SDL_Event& event) {
  switch (event.type) {
    case SDL_KEYDOWN: {
      const SDL_Keysym& keysym = event.key.keysym;
      // The modifiers alone type nothing (no text of theirs follows), and a
      // code typed with Alt goes on past them (Shift pressed, a held Shift's
      // repeats): only Alt's release ends it.
      if (isModifierKey(keysym.scancode)) {
        mapper.dropText = false;
        return {};
      }
      const bool typingCode =
          keypadDigitOf(keysym.scancode).has_value() && (keysym.mod & KMOD_ALT) != 0;
      if (!typingCode) mapper.altCode = AltCode{};
      std::optional<std::vector<KeyAction>> actions = keyDownActions(mapper, keysym);
      mapper.dropText = actions.has_value();
      return actions ? std::move(*actions) : std::vector<KeyAction>{};
    }
    case SDL_TEXTINPUT: {
      if (mapper.dropText) {
        mapper.dropText = false;
        return {};
      }
      return textActions(event.text.text);
    }
    case SDL_KEYUP: {
      if (!isAltKey(event.key.keysym.scancode)) return {};
      return one(finishAltCode(mapper.altCode));
    }
    default:
      return {};
  }
}

}  // namespace vorpax
