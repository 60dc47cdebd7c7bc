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
#include "platform/files.h"
#include "platform/platform.h"
#include "posix/posix_files.h"

namespace vorpax {

class ReplayFiles final : public Files {
 public:
  explicit ReplayFiles(Files& written) : written_(written) {}
  TargetResult findTarget(std::string_view name) override { return written_.findTarget(name); }
  CreateResult createReplacement(const std::string& target) override {
    return written_.createReplacement(target);
  }
  WriteResult write(FileHandle handle, const char* data, std::size_t size) override {
    return written_.write(handle, data, size);
  }
  FileError sync(FileHandle handle) override { return written_.sync(handle); }
  FileError replace(FileHandle handle) override { return written_.replace(handle); }
  void remove(FileHandle handle) override { written_.remove(handle); }
  ProgramFile inspectProgram(std::string_view name) override { return real_.inspectProgram(name); }

 private:
  Files& written_;
  PosixFiles real_;
};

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
    for (const ScriptEvent& event : events)
      headless.pacer.push(event);
  }
  // The live frontend's display, speaker and end, with the pacer and these stand-ins.
  Platform platform(const Platform& live, Pacer& pacer) {
    return Platform{live.display, live.speaker,           pacer,
                    files,        headless.standInSystem, live.frontend};
  }

  HeadlessPlatform headless;
  ReplayFiles files{headless.memoryFiles};
};

}  // namespace vorpax
