/*
 * Decodes one slot into a page event, the kind deciding which words are read: none more for a lost
 * focus, one value for a replay control, the rest for a key.
 */
#include "web/web_shared.h"

#include <algorithm>

namespace vorpax {

PageEvent pageEventOfSlot(const std::int32_t* slot) {
  PageEvent event;
  const std::int32_t kind = slot[kSlotKindWord];
  if (kind == kFocusLostSlot) {
    event.kind = PageEvent::Kind::FocusLost;
    return event;
  }
  if (kind == kReplayPauseSlot || kind == kReplaySpeedSlot) {
    event.kind =
        kind == kReplayPauseSlot ? PageEvent::Kind::ReplayPause : PageEvent::Kind::ReplaySpeed;
    // This is the same word that holds a key's modifier bits, so the kind must be settled first.
    event.value = slot[kSlotValueWord];
    return event;
  }
  WebKey& key = event.key;
  key.type = kind == kKeyUpSlot ? WebKeyType::Up : WebKeyType::Down;
  const std::int32_t bits = slot[kSlotModifiersWord];
  key.shift = (bits & kShiftBit) != 0;
  key.ctrl = (bits & kCtrlBit) != 0;
  key.alt = (bits & kAltBit) != 0;
  key.altGraph = (bits & kAltGraphBit) != 0;
  key.meta = (bits & kMetaBit) != 0;
  key.numLock = (bits & kNumLockBit) != 0;
  key.capsLock = (bits & kCapsLockBit) != 0;
  // A code point beyond Unicode's is no character.
  const std::int32_t character = slot[kSlotCharacterWord];
  key.character = character > 0 && character <= 0x10FFFF ? static_cast<char32_t>(character) : 0;
  // Keeps the reads inside the slot: its 8 code words hold at most 32 bytes.
  const int length = std::clamp(slot[kSlotCodeLengthWord], 0, kMaxCodeBytes);
  for (int i = 0; i < length; ++i) {
    // Byte 5, for example, lies in the second code word and is shifted down by 8 bits.
    const auto word = static_cast<std::uint32_t>(slot[kSlotCodeWord + i / 4]);
    key.code.push_back(static_cast<char>((word >> (8 * (i % 4))) & 0xFF));
  }
  return event;
}

}  // namespace vorpax
