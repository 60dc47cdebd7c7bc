#include "console/keyboard.h"

namespace vorpax {

namespace {

std::optional<TrapKey> trapKeyOf(const KeyEvent& event) {
  if (event.extendedPrefix) return std::nullopt;  // the separate cursor block never traps
  for (int i = 0; i < kTrapKeyCount; ++i) {
    if (event.scanCode == kTrapScanCodes[i]) return static_cast<TrapKey>(i);
  }
  return std::nullopt;
}

std::size_t indexOf(TrapKey key) {
  return static_cast<std::size_t>(key);
}

bool isDue(const Keyboard& keyboard, TrapKey key) {
  for (int i = 0; i < keyboard.dueCount; ++i) {
    if (keyboard.due[i] == key) return true;
  }
  return false;
}

void appendDue(Keyboard& keyboard, TrapKey key) {
  keyboard.due[keyboard.dueCount++] = key;
}

void takeFirstDue(Keyboard& keyboard) {
  for (int i = 1; i < keyboard.dueCount; ++i)
    keyboard.due[i - 1] = keyboard.due[i];
  --keyboard.dueCount;
}

// A recognised press reaches its trap: one press is remembered, further ones
// are lost until it is handled; only an armed trap becomes due.
void applyPress(Keyboard& keyboard, TrapKey key) {
  KeyTrap& trap = keyboard.traps[indexOf(key)];
  if (trap.state == TrapState::Off || trap.latched) return;
  trap.latched = true;
  if (trap.state == TrapState::Armed) appendDue(keyboard, key);
}

}  // namespace

void Keyboard::keyDown(const KeyEvent& event) {
  // Deciding between trap and key queue under the queue's lock keeps
  // resetTraps from slipping between the decision and the press flag: a
  // press is either consumed before the traps go off or queued after.
  std::lock_guard lock(queueMutex);
  if (auto key = trapKeyOf(event)) {
    std::size_t i = indexOf(*key);
    if (trapOn[i].load(std::memory_order_relaxed)) {
      pressFlag[i].store(true, std::memory_order_relaxed);
      // Release: a check that sees the attention flag also sees the press flag.
      attention.store(true, std::memory_order_release);
      return;
    }
  }
  if (queue.size() >= kKeyQueueCapacity) return;
  queue.push_back({event.hasCharacter ? event.character : std::uint8_t{0},
                   event.hasCharacter ? event.scanCode : event.keyCode, event.hasCharacter});
}

Text keyString(const QueuedKey& key) {
  if (key.hasCharacter) return Text(1, static_cast<char>(key.character));
  return Text{'\0', static_cast<char>(key.scanCode)};
}

std::optional<QueuedKey> takeKey(Keyboard& keyboard) {
  std::lock_guard lock(keyboard.queueMutex);
  if (keyboard.queue.empty()) return std::nullopt;
  QueuedKey key = keyboard.queue.front();
  keyboard.queue.pop_front();
  return key;
}

void clearKeyQueue(Keyboard& keyboard) {
  std::lock_guard lock(keyboard.queueMutex);
  keyboard.queue.clear();
}

bool keyQueueEmpty(Keyboard& keyboard) {
  std::lock_guard lock(keyboard.queueMutex);
  return keyboard.queue.empty();
}

void armTrap(Keyboard& keyboard, TrapKey key, TrapHandler handler) {
  KeyTrap& trap = keyboard.traps[indexOf(key)];
  trap.handler = std::move(handler);
  trap.state = TrapState::Armed;
  if (trap.latched && !isDue(keyboard, key)) appendDue(keyboard, key);
  keyboard.trapOn[indexOf(key)].store(true, std::memory_order_relaxed);
  keyboard.attention.store(true, std::memory_order_relaxed);
}

void resetTraps(Keyboard& keyboard) {
  {
    std::lock_guard lock(keyboard.queueMutex);
    for (int i = 0; i < kTrapKeyCount; ++i) {
      keyboard.trapOn[i].store(false, std::memory_order_relaxed);
      keyboard.pressFlag[i].store(false, std::memory_order_relaxed);
    }
  }
  for (KeyTrap& trap : keyboard.traps)
    trap = KeyTrap{};
  keyboard.dueCount = 0;
  // Nothing is left to collect, and no trap key can set a press flag now.
  keyboard.attention.store(false, std::memory_order_relaxed);
}

void serviceTraps(Keyboard& keyboard) {
  // Cleared before collecting, so a press recognised meanwhile sets it again and
  // is seen at the next check. Acquire pairs with keyDown's release.
  keyboard.attention.exchange(false, std::memory_order_acquire);
  for (int i = 0; i < kTrapKeyCount; ++i) {
    if (keyboard.pressFlag[i].exchange(false, std::memory_order_relaxed)) {
      applyPress(keyboard, static_cast<TrapKey>(i));
    }
  }
  if (keyboard.dueCount == 0) return;
  keyboard.attention.store(true, std::memory_order_relaxed);  // more may be due

  TrapKey key = keyboard.due[0];
  KeyTrap& trap = keyboard.traps[indexOf(key)];
  // A copy: the handler may arm its own trap with another handler while it runs.
  // If the handler leaves by an exception, the trap simply stays stopped and the
  // copy is destroyed on the way out; nothing else was taken.
  TrapHandler handler = trap.handler;
  takeFirstDue(keyboard);
  trap.latched = false;
  trap.state = TrapState::Stopped;
  if (handler) handler();

  // Returned normally. Only a trap still stopped changes: one that the handler
  // armed again or turned off keeps the state it was given.
  if (trap.state != TrapState::Stopped) return;
  trap.state = TrapState::Armed;
  if (trap.latched) {
    appendDue(keyboard, key);
    keyboard.attention.store(true, std::memory_order_relaxed);
  }
}

}  // namespace vorpax
