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

}  // namespace

void Keyboard::keyDown(const KeyEvent& event) {
  if (auto key = trapKeyOf(event)) {
    auto i = static_cast<std::size_t>(*key);
    if (trapOn[i].load(std::memory_order_acquire)) {
      pressFlag[i].store(true, std::memory_order_relaxed);
      attention.store(true, std::memory_order_release);
      return;
    }
  }
  {
    std::lock_guard lock(queueMutex);
    if (queue.size() >= kKeyQueueCapacity) return;
    queue.push_back({event.hasCharacter ? event.character : std::uint8_t{0},
                     event.hasCharacter ? event.scanCode : event.keyCode, event.hasCharacter});
  }
  keyArrived.notify_all();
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

bool waitForKeyFor(Keyboard& keyboard, std::chrono::nanoseconds timeout) {
  std::unique_lock lock(keyboard.queueMutex);
  return keyboard.keyArrived.wait_for(lock, timeout, [&] { return !keyboard.queue.empty(); });
}

}  // namespace vorpax
