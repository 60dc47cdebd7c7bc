#pragma once
// The program's thread hands the speaker its events as program time passes,
// and shows the frames they go with: starved by the rest of the machine, it
// comes late, and a tone that waits for its next event is stretched or split.
// So it asks for a high priority (nice -10) where the system grants one: as
// root, within RLIMIT_NICE, or through the desktop's RealtimeKit, as SDL does
// for its own audio thread. Elsewhere the thread stays as it was.

namespace vorpax {

// Raises the calling thread's priority if it may; quiet either way.
void raiseProgramThreadPriority();

}  // namespace vorpax
