#include "console/console.h"

namespace vorpax {

void present(Console& console) {
  console.platform.display.present(screenView(console.screen));
}

void reachDeadline(Console& console) {
  // Keep the speaker informed of what the engine does as time passes, so that a
  // live backend hears of a queued tone's start without waiting for the next request.
  runEngineTo(console.tones, engineStepAt(console.now), console.platform.speaker);
  PaceDecision decision = console.platform.pacer.reachTime(console.now);
  console.deadline = decision.nextDeadline;
  if (decision.present) present(console);
}

void advanceTimeTo(Console& console, ProgramTicks t) {
  if (t > console.now) advanceTime(console, t - console.now);
}

namespace {

// Lets the pacer wait (live) or deliver keys (headless) while the queue is empty.
void idle(Console& console, IdleKind kind) {
  present(console);
  ProgramTicks after = console.platform.pacer.idle(console.now, kind);
  if (after > console.now) console.now = after;
  reachDeadline(console);  // delivers what became due and asks for the next deadline
}

}  // namespace

Text pollKey(Console& console) {
  if (auto key = takeKey(console.keyboard)) return keyString(*key);
  idle(console, IdleKind::Poll);
  return {};
}

Text waitKey(Console& console) {
  QueuedKey key = nextKey(console, IdleKind::WaitKey);
  return Text(1, static_cast<char>(key.hasCharacter ? key.character : 0));
}

QueuedKey nextKey(Console& console, IdleKind kind) {
  for (;;) {
    if (auto key = takeKey(console.keyboard)) return *key;
    idle(console, kind);
  }
}

}  // namespace vorpax
