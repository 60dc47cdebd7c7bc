#include "web/web_shared.h"

#include <algorithm>

namespace vorpax {

namespace {

enum SlotKind : std::int32_t { kKeyDown = 0, kKeyUp = 1, kFocusLost = 2 };

enum ModifierBit : std::int32_t {
  kShift = 1,
  kCtrl = 2,
  kAlt = 4,
  kAltGraph = 8,
  kMeta = 16,
  kNumLock = 32,
  kCapsLock = 64,
};

}  // namespace

PageEvent pageEventOfSlot(const std::int32_t* slot) {
  PageEvent event;
  if (slot[0] == kFocusLost) {
    event.kind = PageEvent::Kind::FocusLost;
    return event;
  }
  WebKey& key = event.key;
  key.type = slot[0] == kKeyUp ? WebKeyType::Up : WebKeyType::Down;
  const std::int32_t bits = slot[1];
  key.shift = (bits & kShift) != 0;
  key.ctrl = (bits & kCtrl) != 0;
  key.alt = (bits & kAlt) != 0;
  key.altGraph = (bits & kAltGraph) != 0;
  key.meta = (bits & kMeta) != 0;
  key.numLock = (bits & kNumLock) != 0;
  key.capsLock = (bits & kCapsLock) != 0;
  // A code point beyond Unicode's is no character.
  key.character = slot[2] > 0 && slot[2] <= 0x10FFFF ? static_cast<char32_t>(slot[2]) : 0;
  const int length = std::clamp(slot[3], 0, kMaxCodeBytes);
  for (int i = 0; i < length; ++i) {
    const auto word = static_cast<std::uint32_t>(slot[4 + i / 4]);
    key.code.push_back(static_cast<char>((word >> (8 * (i % 4))) & 0xFF));
  }
  return event;
}

}  // namespace vorpax
