#pragma once
// What a live replay runs on besides its frontend: the recording's events, and
// files that stay in memory while the programs it would hand over to are
// looked at where they are, so that the hand-over goes as it went (to a
// stand-in that starts nothing).

#include <optional>
#include <string>
#include <vector>

#include "headless/headless_platform.h"
#include "headless/key_script.h"
#include "platform/platform.h"
#include "posix/posix_files.h"

namespace vorpax {

// A key script or recording read from its file and parsed.
struct ReadScript {
  std::optional<std::vector<ScriptEvent>> events;  // nothing when it cannot be had
  std::string error;    // then why, in one line: the file, and the line of the script
  std::string warning;  // a recording cut off at its end: what was left out
};

// The script at `path` (standard input without one); `what` names it in the
// messages ("script", "recording"). Outside text in them is quoted.
ReadScript readScriptFile(const std::optional<std::string>& path, const std::string& what);

// Ignores the player's keys: a replay takes its keys from the recording.
struct NoKeys final : KeySink {
  void keyDown(const KeyEvent&) override {}
};

// The stand-ins of a live replay: the recording's keys for the keyboard (to be
// delivered by a pacer over `headless.pacer`), files in memory and a system
// that starts nothing.
struct ReplayStandIns {
  ReplayStandIns(KeySink& keyboard, const std::vector<ScriptEvent>& events) : headless(keyboard) {
    headless.memoryFiles.programs = &programs;
    for (const ScriptEvent& event : events)
      headless.pacer.push(event);
  }
  // The live frontend's display, speaker and end, with the pacer and these stand-ins.
  Platform platform(const Platform& live, Pacer& pacer) {
    return Platform{live.display,         live.speaker,           pacer,
                    headless.memoryFiles, headless.standInSystem, live.frontend};
  }

  PosixFiles programs;  // only looked at, never written
  HeadlessPlatform headless;
};

}  // namespace vorpax
