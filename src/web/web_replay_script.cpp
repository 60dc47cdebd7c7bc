/*
 * Turns a recording's bytes into events and an end time, or into an error. Size and heading are
 * checked before parsing, so oversized or foreign input is refused early. A refusal leaves events
 * empty and puts the reason in error, while a cut-off line gives only a warning.
 */
#include "web/web_replay_script.h"

#include <algorithm>
#include <variant>

#include "web/web_protocol.h"

namespace vorpax {

static_assert(static_cast<std::size_t>(kMaxReplayBytes) == kMaxScriptBytes,
              "the page inflates a link's recording as far as a recording may go");
static_assert(static_cast<ProgramTicks>(kReplayTicksPerSecond) == kTimerHz);

ProgramTicks endOfScript(const std::vector<ScriptEvent>& events) {
  ProgramTicks t = 0;
  // Absolute times replace t and relative ones add to it: At 1000 ms followed by After 500 ms ends
  // at the ticks of both spans added. Without events the end is 0.
  for (const ScriptEvent& event : events) {
    if (const auto* at = std::get_if<At>(&event.timing)) {
      t = ticksFromMilliseconds(at->milliseconds);
    } else if (const auto* atTicks = std::get_if<AtTicks>(&event.timing)) {
      t = atTicks->ticks;
    } else if (const auto* after = std::get_if<After>(&event.timing)) {
      t += ticksFromMilliseconds(after->milliseconds);
    } else if (const auto* afterTicks = std::get_if<AfterTicks>(&event.timing)) {
      t += afterTicks->ticks;
    }
  }
  return t;
}

ReplayScript readReplayScript(std::string_view bytes) {
  ReplayScript read;
  if (bytes.size() > kMaxScriptBytes) {
    read.error = "it is larger than " + std::to_string(kMaxScriptBytes / (1024 * 1024)) +
                 " MiB, more than any recording needs";
    return read;
  }
  if (!bytes.starts_with(kRecordingHeading)) {
    read.error = "it is no vorpax recording (its first line is not \"" +
                 std::string(kRecordingHeading) + "...\")";
    return read;
  }
  try {
    ParsedScript parsed = parseScript(bytes);
    if (parsed.cutOffLine != 0) {
      read.warning = "the recording ends early: line " + std::to_string(parsed.cutOffLine) +
                     " is cut off and left out";
    }
    // Has to be worked out before the events are moved away below.
    read.endTicks = endOfScript(parsed.events);
    read.events = std::move(parsed.events);
  } catch (const ScriptError& fault) {
    read.error = fault.what();
  }
  return read;
}

}  // namespace vorpax
