#pragma once
// The web page's keyboard events as the PC's key-down events, mapped as the
// window maps SDL's.
//
// A browser names the key (KeyboardEvent.code, its place on the keyboard) and
// the character it typed on the player's layout (KeyboardEvent.key) in one
// event. Characters typed on the layout are taken from the character; keys
// without one (F1, the arrows, Home, ...), Escape, Enter, Backspace, Tab, the
// keypad's keys, and every key held with Ctrl or the left Alt are taken from
// the code (with Ctrl or the left Alt: the US key at that place, so that
// Ctrl+C is the character 3 whatever the layout). Each keydown (each repeat,
// too) gives the press's events; a keyup gives nothing but the end of an Alt
// code.
//
// - Every arrow acts as the keypad's: the separate block's arrows carry no
//   extended prefix. Home, End, PgUp, PgDn, Ins and Del of the separate block
//   carry it, as do the keypad's Enter and /.
// - The keypad's digits and point type characters when the browser says they
//   type one (with NumLock; Shift turns them into the cursor keys meanwhile)
//   and are cursor keys when it names none.
// - Alt with keypad digits types the code they spell when Alt is let go.
// - Ctrl+Pause is Ctrl-Break.
// - AltGr (altGraph; some browsers also set Ctrl and Alt with it) types the
//   layout's characters; on keys without a character it counts as Alt.
// - Keys held with Meta (the system's key) give nothing, and the keys Shift,
//   Ctrl, Alt, Meta, CapsLock, NumLock and ScrollLock alone give nothing.

#include <cstdint>
#include <string>
#include <vector>

#include "pc/frontend_keys.h"
#include "platform/key_event.h"

namespace vorpax {

enum class WebKeyType : std::uint8_t { Down, Up };

// One KeyboardEvent of the page.
struct WebKey {
  WebKeyType type = WebKeyType::Down;
  std::string code;  // KeyboardEvent.code: "KeyA", "Digit1", "Numpad8", "ArrowUp", "AltLeft", ...
  // KeyboardEvent.key when it is one character (one code point), else 0
  // ("Enter", "Shift", "Dead", ...).
  char32_t character = 0;
  bool shift = false, ctrl = false, alt = false, altGraph = false, meta = false;
  bool numLock = false, capsLock = false;  // getModifierState("NumLock"), ("CapsLock")
};

// What a press leaves for the events after it: the Alt code being typed.
struct WebKeyMapper {
  AltCode altCode;  // keypad digits typed with Alt
};

// The key-down events for one KeyboardEvent.
std::vector<KeyEvent> mapWebKey(WebKeyMapper& mapper, const WebKey& key);
// The page lost the focus: an Alt code half typed is dropped.
void forgetHeldKeys(WebKeyMapper& mapper);

// Whether the page calls preventDefault for this keydown, so that the browser
// does not act on it (F1 help, F5 reload, the arrows scrolling, Tab moving the
// focus, Ctrl+R, ...): every key the program can receive, that is every key
// unless Meta is held. The page applies the same rule while a program runs; once
// it has ended every key is the browser's again (Enter presses "Start again").
bool pageTakesKey(const WebKey& key);

}  // namespace vorpax
