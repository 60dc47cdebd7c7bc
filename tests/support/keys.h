#pragma once
// Key-down events of the keys tests press, and key sequences written as a mix of
// typed texts and named keys: {"abc", kLeft, "X", kEnter}.

#include <utility>
#include <vector>

#include "console/keyboard.h"
#include "console/text.h"
#include "pc/key_codes.h"
#include "platform/key_event.h"

namespace vorpax::keys {

inline constexpr KeyEvent kEnter = characterKey(makeCode::kEnter, 13);
inline constexpr KeyEvent kBackspace = characterKey(makeCode::kBackspace, 8);
inline constexpr KeyEvent kTab = characterKey(makeCode::kTab, 9);
inline constexpr KeyEvent kEscape = characterKey(makeCode::kEscape, 27);

inline constexpr KeyEvent kInsert = functionKey(makeCode::kInsert);
inline constexpr KeyEvent kDelete = functionKey(makeCode::kDelete);
inline constexpr KeyEvent kHome = functionKey(makeCode::kHome);
inline constexpr KeyEvent kEnd = functionKey(makeCode::kEnd);
inline constexpr KeyEvent kRight = functionKey(makeCode::kRight);
inline constexpr KeyEvent kLeft = functionKey(makeCode::kLeft);
inline constexpr KeyEvent kUp = functionKey(makeCode::kUp);
inline constexpr KeyEvent kDown = functionKey(makeCode::kDown);
inline constexpr KeyEvent kPageUp = functionKey(makeCode::kPageUp);
inline constexpr KeyEvent kCtrlRight = functionKey(makeCode::kRight, queueCode::kCtrlRight);
inline constexpr KeyEvent kCtrlLeft = functionKey(makeCode::kLeft, queueCode::kCtrlLeft);
inline constexpr KeyEvent kCtrlEnd = functionKey(makeCode::kEnd, queueCode::kCtrlEnd);
inline constexpr KeyEvent kCtrlHome = functionKey(makeCode::kHome, queueCode::kCtrlHome);
inline constexpr KeyEvent kCtrlPageDown =
    functionKey(makeCode::kPageDown, queueCode::kCtrlPageDown);
inline constexpr KeyEvent kF1 = functionKey(makeCode::kF1);
inline constexpr KeyEvent kF10 = functionKey(makeCode::kF10);
inline constexpr KeyEvent kF11 = functionKey(makeCode::kF11, queueCode::kF11);
inline constexpr KeyEvent kF12 = functionKey(makeCode::kF12, queueCode::kF12);
inline constexpr KeyEvent kShiftF1 = functionKey(makeCode::kF1, queueCode::kShiftF1);
inline constexpr KeyEvent kCtrlBreak = functionKey(70, 0);
// The separate cursor block: never a trap key.
inline constexpr KeyEvent kBlockDown = functionKey(makeCode::kDown, makeCode::kDown, true);

// Ctrl with a letter or one of @ [ \ ] ^ _: codes 0 to 31.
constexpr KeyEvent ctrl(char key) {
  return characterKey(0, static_cast<std::uint8_t>(key & 0x1F));
}
constexpr KeyEvent code(std::uint8_t character) {
  return characterKey(0, character);
}

// One or more key-downs: a typed text, or one named key.
struct Stroke {
  Stroke(const char* typed) {
    for (const char* c = typed; *c != '\0'; ++c)
      events.push_back(code(static_cast<std::uint8_t>(*c)));
  }
  Stroke(const Text& typed) {
    for (char c : typed)
      events.push_back(code(static_cast<std::uint8_t>(c)));
  }
  Stroke(KeyEvent event) : events{event} {}
  explicit Stroke(std::vector<KeyEvent> some) : events(std::move(some)) {}
  std::vector<KeyEvent> events;
};

inline std::vector<KeyEvent> sequence(const std::vector<Stroke>& strokes) {
  std::vector<KeyEvent> all;
  for (const Stroke& s : strokes)
    all.insert(all.end(), s.events.begin(), s.events.end());
  return all;
}

// A key as the key queue holds it, for driving the line editor directly.
inline QueuedKey queued(const KeyEvent& event) {
  Keyboard keyboard;
  keyboard.keyDown(event);
  return *takeKey(keyboard);
}

}  // namespace vorpax::keys
