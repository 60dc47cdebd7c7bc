#pragma once
// The key script of the fuzz targets that run the whole program, from their
// input: a list of events, two bytes each.
//   byte 0: the key, an index into keyTable() (modulo its size): every named
//           key of the key scripts and the characters the questions want.
//   byte 1: when, by its top two bits, with n the low six bits:
//           0  when the program next waits for a key with the key queue empty
//           1  n * 2 ms after the event before (key repeat and quick typing)
//           2  n * 25 ms after the event before (up to 1.6 s; longer waits chain)
//           3  a hold: the key pressed 25 * (1 + n % 8) times, one press every
//              2 * (1 + n / 8) ms (F1 or the cursor keys held down for seconds)
// A target may take one value of byte 0 for a screen line instead of a key,
// timed the same way (a hold is one screen line, 2 * (1 + n / 8) ms after the
// event before).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "headless/headless.h"
#include "headless/key_script.h"
#include "pc/pc_keys.h"

namespace vorpax::fuzz {

// The keys an event can press. The keys of the game and of its questions come
// more than once, so that a random pick finds them more often.
inline const std::vector<KeyEvent>& keyTable() {
  static const std::vector<KeyEvent> keys = [] {
    constexpr std::string_view kNames[] = {
        "Enter",     "Enter",   "Enter",    "Enter",     "F1",        "F1",       "F1",
        "F1",        "Up",      "Up",       "Up",        "Down",      "Down",     "Down",
        "Space",     "Space",   "Esc",      "Backspace", "Tab",       "F2",       "F3",
        "F4",        "F5",      "F6",       "F7",        "F8",        "F9",       "F10",
        "F11",       "F12",     "Left",     "Right",     "Home",      "End",      "PgUp",
        "PgDn",      "Ins",     "Del",      "GreyUp",    "GreyDown",  "GreyLeft", "GreyRight",
        "GreyHome",  "GreyEnd", "GreyPgUp", "GreyPgDn",  "GreyIns",   "GreyDel",  "CtrlLeft",
        "CtrlRight", "CtrlEnd", "CtrlHome", "CtrlPgDn",  "CtrlBreak", "Shift-F1", "Ctrl-A",
        "Ctrl-B",    "Ctrl-C",  "Ctrl-E",   "Ctrl-F",    "Ctrl-J",    "Ctrl-K",   "Ctrl-N",
        "Ctrl-R",    "Ctrl-T",  "Ctrl-U",   "Ctrl-\\",   "Ctrl-]",    "Alt-0",    "Alt-7",
        "Alt-13",    "Alt-27",  "Alt-200",  "Alt-255"};
    std::vector<KeyEvent> table;
    for (std::string_view name : kNames)
      table.push_back(*namedKey(name));
    for (char c : std::string_view("YYNNyn0123456789-.E&H%\",ACE"))
      table.push_back(*asciiKey(static_cast<char32_t>(c)));
    return table;
  }();
  return keys;
}

struct ScriptLimits {
  std::size_t presses = 0;                 // keys pressed at most
  std::uint64_t milliseconds = 0;          // of timed events, after which the script ends
  std::optional<std::uint8_t> screenByte;  // byte 0 of a screen line
  std::size_t screens = 0;                 // screen lines at most; later ones are keys
  const char* screenFile = "screen";
};

// Turns the input into scripted events, within the limits: single keys by the
// pacer's cheapest calls, since a hold pushes thousands of them.
inline void loadScript(ScriptedPacer& pacer, const std::uint8_t* data, std::size_t size,
                       const ScriptLimits& limits) {
  const std::vector<KeyEvent>& keys = keyTable();
  std::size_t presses = 0;
  std::size_t screens = 0;
  std::uint64_t milliseconds = 0;
  // A key, or a screen line without one: `after` ms after the event before, or
  // when the program next waits when not timed.
  auto push = [&](bool timed, std::uint64_t after, const KeyEvent* key) {
    milliseconds += after;
    if (key) {
      ++presses;
      if (timed) {
        pacer.pressAfter(ticksFromMilliseconds(after), *key);
      } else {
        pacer.pressWhenIdle(*key);
      }
      return;
    }
    ++screens;
    ScriptEvent screen;
    if (timed) screen.timing = After{after};
    screen.screenFile = limits.screenFile;
    pacer.push(screen);
  };
  for (std::size_t i = 0; i + 1 < size && presses < limits.presses; i += 2) {
    const bool screen = data[i] == limits.screenByte && screens < limits.screens;
    const KeyEvent* key = screen ? nullptr : &keys[data[i] % keys.size()];
    const unsigned n = data[i + 1] & 63u;
    switch (data[i + 1] >> 6) {
      case 0:
        push(false, 0, key);
        break;
      case 1:
        push(true, n * 2u, key);
        break;
      case 2:
        push(true, n * 25u, key);
        break;
      default: {
        const std::uint64_t every = 2 * (1 + n / 8);
        const unsigned count = screen ? 1 : 25 * (1 + n % 8);
        for (unsigned k = 0; k < count && presses < limits.presses; ++k)
          push(true, every, key);
        break;
      }
    }
    if (milliseconds > limits.milliseconds) break;
  }
}

}  // namespace vorpax::fuzz
