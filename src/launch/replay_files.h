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

// The recording's events, or nothing with the reason (the file and line) in `error`.
std::optional<std::vector<ScriptEvent>> readRecording(const std::string& path, std::string& error);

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
