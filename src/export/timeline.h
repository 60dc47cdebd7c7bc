#pragma once
// The timeline of an export. A headless run takes no real time while the
// program waits for a key: its virtual clock jumps to the next scripted key. The
// exports keep program time, except that each wait for a key is shortened to
// at most a limit (two seconds), as a player of the recording would want; the
// cast and the sound are shortened alike, so they stay in step.

#include <vector>

#include "platform/program_clock.h"

namespace vorpax {

// The longest a wait for a key lasts in an export.
inline constexpr ProgramTicks kWaitLimit = 2 * kTimerHz;

// A wait for a key: program time jumped from `from` to `to`.
struct KeyWait {
  ProgramTicks from = 0;
  ProgramTicks to = 0;
};

// The waits of a run, in order, each with the time cut from it and before it.
struct ExportTimeline {
  ProgramTicks limit = kWaitLimit;
  std::vector<KeyWait> waits;          // only those longer than the limit
  std::vector<ProgramTicks> cutAfter;  // the time cut up to the end of each of `waits`
};

// Notes a wait; waits come in order of time and do not overlap.
void addWait(ExportTimeline& timeline, KeyWait wait);

// Program time t on the export's clock: t less what was cut before it. A time
// within the part of a wait that is cut falls on the end of what is kept of it.
ProgramTicks exportTime(const ExportTimeline& timeline, ProgramTicks t);

// The other way: the program time an export shows at time e of its own clock.
// Where a cut was taken out, the cut's end: the moment the wait ended, from
// which on the program is seen again. exportTime(programTimeAt(e)) is e.
ProgramTicks programTimeAt(const ExportTimeline& timeline, ProgramTicks e);

}  // namespace vorpax
