#pragma once
// The screen as the program's thread last presented it, kept for a display's
// thread of its own that draws it: present() keeps a copy of the view, and
// take() hands the drawing thread the copy only when it has changed since the
// last take (or asks for everything to be drawn again).
//
// One mutex guards it. A display guards its own state shared by the two
// threads (a stop, a close) with the same mutex, so that one look under it sees
// both, and may wait with it on a condition variable of its own; whoever
// presents wakes the drawing thread once the lock is let go. So every call but
// lock() is made with the lock held, and takes the lock as the proof.

#include <mutex>

#include "pc/screen_copy.h"
#include "platform/display.h"

namespace vorpax {

class PresentedScreen {
 public:
  using Lock = std::unique_lock<std::mutex>;

  Lock lock() { return Lock(mutex_); }

  // The program's thread: keeps a copy of `view`. False when the copy already
  // held exactly it: nothing to draw, no one to wake.
  bool present(const Lock& held, const ScreenView& view);
  // Everything is to be drawn again at the next take, changed or not (what
  // shows it was lost: a resize, a resume).
  void redrawAll(const Lock& held);
  // Whether a take would give something: a change, or everything again.
  bool pending(const Lock& held) const;

  struct Taken {
    bool changed = false;    // `drawing` holds the screen presented since
    bool redrawAll = false;  // everything is to be drawn again
  };
  // The drawing thread: copies the presented screen into `drawing` when it
  // changed since the last take (else `drawing` already holds it), and leaves
  // nothing pending. Nothing is drawn at first: the first take asks for
  // everything.
  Taken take(const Lock& held, ScreenCopy& drawing);

 private:
  std::mutex mutex_;
  ScreenCopy copy_;        // guarded by mutex_
  bool changed_ = false;   // guarded by mutex_
  bool redrawAll_ = true;  // guarded by mutex_
};

}  // namespace vorpax
