#pragma once
// What the page and the worker share: an Int32Array over a SharedArrayBuffer:
//   [0] a signal count the page raises (and notifies) after each change
//   [1] events written by the page, [2] events taken by the worker
//   [3], [4] the canvas's width and height in its own pixels
//   [5] a word nobody notifies, for sleeping
//   [8...] a ring of kSlots event slots of kSlotWords words each
// A slot: the kind (0 key down, 1 key up, 2 focus lost), the modifier bits
// (1 Shift, 2 Ctrl, 4 Alt, 8 AltGraph, 16 Meta, 32 NumLock, 64 CapsLock), the
// key's one character (0 for none), the length of KeyboardEvent.code, and the
// code's ASCII bytes, four to a word. The page writes a slot only while the
// ring has room; frames, sounds and files leave by messages.

#include <cstdint>

#include "web/web_page.h"

namespace vorpax {

inline constexpr int kSharedHeaderWords = 8;
inline constexpr int kSlots = 64;
inline constexpr int kSlotWords = 12;
inline constexpr int kMaxCodeBytes = (kSlotWords - 4) * 4;

// One slot's words as a page event.
PageEvent pageEventOfSlot(const std::int32_t* slot);

}  // namespace vorpax
