#pragma once
// SDL's keyboard events as the PC's key-down events, and the window's own keys.
//
// A key that types a character arrives from SDL twice: SDL_KEYDOWN names the
// key, SDL_TEXTINPUT right after it carries the character it typed on the
// player's layout. Keys without a character (F1, the arrows, Enter, ...) and
// keys held with Ctrl or the left Alt are taken from SDL_KEYDOWN, and the text
// that follows such a press is dropped; the characters of every other key are
// taken from SDL_TEXTINPUT. Each press (each repeat, too) gives one event.
//
// - Every arrow acts as the keypad's: the separate block's arrows carry no
//   extended prefix, so that they steer the fighter as the keypad's do.
//   Home, End, PgUp, PgDn, Ins and Del of the separate block carry it.
// - The keypad's digits and point type characters with NumLock (Shift turns
//   them into the cursor keys meanwhile) and are cursor keys without it.
// - Alt with keypad digits types the code they spell when Alt is let go;
//   Shift, Ctrl and the other modifier keys pressed or let go meanwhile leave
//   the code, any other key drops it.
// - Ctrl+Pause is Ctrl-Break.
// - The right Alt is AltGr: it types the layout's characters.
// - The window's own keys, which the program never sees: Alt+Enter toggles
//   fullscreen; Print Screen and Ctrl+F12 save a screenshot; Ctrl+F11 goes
//   on to the next scale mode; Pause (without Ctrl) holds the program; F11
//   (alone) shows the page of the window's keys; Ctrl+F9 and Ctrl+F10 make
//   the speaker quieter and louder, Ctrl+F8 mutes it (and the keyboard's own
//   volume keys do the same where they reach the window). The game has no
//   use for Ctrl+F8, F9 and F10, nor for F11 alone.

#include <SDL.h>

#include <vector>

#include "pc/frontend_keys.h"
#include "platform/key_event.h"

namespace vorpax {

enum class KeyActionKind {
  Key,
  ToggleFullscreen,
  Screenshot,
  NextScaleMode,
  Pause,
  ShowKeys,
  Quieter,
  Louder,
  Mute,
};

struct KeyAction {
  KeyActionKind kind = KeyActionKind::Key;
  KeyEvent key;  // for KeyActionKind::Key
  friend bool operator==(const KeyAction&, const KeyAction&) = default;
};

// What a press leaves for the events after it.
struct KeyMapper {
  bool dropText = false;  // the press was taken from SDL_KEYDOWN: its text is dropped
  AltCode altCode;        // keypad digits typed with Alt
};

// The actions for one SDL event (nothing for events that are not keys).
std::vector<KeyAction> mapKeyEvent(KeyMapper& mapper, const SDL_Event& event);

}  // namespace vorpax
