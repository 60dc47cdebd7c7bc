#pragma once
// The pacer stands between program time and the world. The console calls it
// when program time reaches the deadline the pacer asked for, and whenever a
// read that waits for a key finds the key queue empty.
//
// Live, it keeps real time with program time (sleeping at every deadline, or,
// paced by changes, mostly where the program shows a change or sounds), asks
// for the screen to be shown at most 60 times a second, blocks until a key
// comes while the program waits, and hands the keys that came to the keyboard.
// Headless, it never sleeps: it delivers scripted keys when their program time
// comes, and jumps program time forward when the program waits.

#include "platform/program_clock.h"

namespace vorpax {

enum class IdleKind {
  Poll,       // pollKey returned nothing (the caller will poll again)
  WaitKey,    // waitKey found the queue empty
  LineInput,  // the line editor wants its next key and the queue is empty
};

struct PaceDecision {
  ProgramTicks nextDeadline = kNever;
  bool present = false;  // show the screen now
};

class Pacer {
 public:
  virtual ~Pacer() = default;
  // Program time has reached (or passed) the last deadline returned.
  virtual PaceDecision reachTime(ProgramTicks now) = 0;
  // The key queue is empty while the program waits for a key. Returns the program
  // time after the wait, never earlier than now. Keys may have been delivered.
  virtual ProgramTicks idle(ProgramTicks now, IdleKind kind) = 0;
};

}  // namespace vorpax
