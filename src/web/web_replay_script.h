#pragma once
// A recording the page was given to replay (a replay link's, a file dropped on
// the page), read: its events, or why it cannot be replayed. Only a recording
// is taken, a file whose first line is a recording's heading, as a replay of
// anything else would show a game nobody played.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "headless/key_script.h"
#include "platform/program_clock.h"

namespace vorpax {

struct ReplayScript {
  std::optional<std::vector<ScriptEvent>> events;  // nothing when it cannot be replayed
  std::string error;                               // then why, in one line
  std::string warning;        // a recording cut off at its end: the line left out
  ProgramTicks endTicks = 0;  // the program time of its last event
};

ReplayScript readReplayScript(std::string_view bytes);

// The program time of the last of the events, a delivery when idle counted at
// the time before it.
ProgramTicks endOfScript(const std::vector<ScriptEvent>& events);

}  // namespace vorpax
