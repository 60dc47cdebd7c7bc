#pragma once
// The keyboard service: the type-ahead key queue, and the three key traps (F1,
// cursor up, cursor down) that let the game react to a press while it is busy.
//
// Two sides touch it. The recognition side calls keyDown for every key-down
// event: in the live frontends the pacer does, on the program's thread, handing
// over the events a KeyInbox took from the input thread (live/key_inbox.h); a
// key script or a test otherwise. keyDown only sets the press flags and the
// attention flag, or appends to the key queue under its lock, which is safe
// from any thread. Everything else, the latching, the due queue and entering
// handlers, happens on the program's thread in checkTraps, armTrap and
// resetTraps.

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

#include "console/text.h"
#include "platform/key_event.h"

namespace vorpax {

// In key-number order (F1 is key 1, cursor up key 11, cursor down key 14), which
// is the order in which presses pending together are collected.
enum class TrapKey : std::uint8_t { F1, CursorUp, CursorDown };
inline constexpr int kTrapKeyCount = 3;
inline constexpr std::array<std::uint8_t, kTrapKeyCount> kTrapScanCodes = {59, 72, 80};

enum class TrapState : std::uint8_t { Off, Armed, Stopped };

// A handler is entered like a subroutine call. It may return (the trap is armed
// again) or leave by throwing, which abandons everything up to the catcher; the
// trap then stays stopped until it is armed again.
using TrapHandler = std::function<void()>;

struct KeyTrap {
  TrapState state = TrapState::Off;
  bool latched = false;
  TrapHandler handler;
};

// A key waiting in the key queue, as the PC's type-ahead buffer holds it.
struct QueuedKey {
  std::uint8_t character = 0;  // 0 for a key without a character
  std::uint8_t scanCode = 0;
  bool hasCharacter = false;
};

inline constexpr std::size_t kKeyQueueCapacity = 256;  // further keys are dropped

struct Keyboard final : KeySink {
  // Recognition side.
  void keyDown(const KeyEvent& event) override;

  // Written by the recognition side, read and cleared by checkTraps.
  std::array<std::atomic<bool>, kTrapKeyCount> pressFlag{};
  std::atomic<bool> attention{false};
  // Whether each trap consumes its key (armed or stopped); read by the
  // recognition side under queueMutex, written by the program's thread (turned
  // off under queueMutex, so that no press flag is set after resetTraps).
  std::array<std::atomic<bool>, kTrapKeyCount> trapOn{};

  // The program's thread only.
  std::array<KeyTrap, kTrapKeyCount> traps{};
  std::array<TrapKey, kTrapKeyCount> due{};  // first in, first out
  int dueCount = 0;

  std::mutex queueMutex;
  std::deque<QueuedKey> queue;  // guarded by queueMutex
};

// The key string of a queued key: one character, or code 0 and the scan code.
Text keyString(const QueuedKey& key);

// Removes and returns the first key of the queue, if any. Never waits.
std::optional<QueuedKey> takeKey(Keyboard& keyboard);
// Empties the key queue.
void clearKeyQueue(Keyboard& keyboard);
bool keyQueueEmpty(Keyboard& keyboard);

// Gives the trap its handler and arms it, whatever its state; a press latched
// while it was stopped becomes due (a trap already due keeps its place).
void armTrap(Keyboard& keyboard, TrapKey key, TrapHandler handler);
// Turns every trap off: no handler, nothing latched or pending, none due. The
// three keys go to the key queue again.
void resetTraps(Keyboard& keyboard);

// Collects recognised presses (in key-number order) and enters at most one due
// handler, the first in the due queue; its trap is stopped while it runs. A
// handler that returns arms its trap again; one that throws leaves it stopped.
void serviceTraps(Keyboard& keyboard);
// The trap check between two steps: one relaxed load when nothing is to do.
inline void checkTraps(Keyboard& keyboard) {
  if (keyboard.attention.load(std::memory_order_relaxed)) serviceTraps(keyboard);
}

}  // namespace vorpax
