#pragma once
// The pacer as the window game's program calls it, noting on the way what the
// program waits for: a key at pollKey and waitKey, a line at line input. The
// window's gamepad reads it on the loop's thread (one atomic between them).

#include <atomic>

#include "platform/pacer.h"
#include "window/gamepad_keys.h"

namespace vorpax {

class WaitNotingPacer final : public Pacer {
 public:
  WaitNotingPacer(Pacer& pacer, std::atomic<ProgramWait>& wait) : pacer_(pacer), wait_(wait) {}
  PaceDecision reachTime(ProgramTicks now) override { return pacer_.reachTime(now); }
  ProgramTicks idle(ProgramTicks now, IdleKind kind) override {
    wait_.store(kind == IdleKind::LineInput ? ProgramWait::Line : ProgramWait::Key,
                std::memory_order_relaxed);
    return pacer_.idle(now, kind);
  }

 private:
  Pacer& pacer_;
  std::atomic<ProgramWait>& wait_;
};

}  // namespace vorpax
