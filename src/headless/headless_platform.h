#pragma once
// The whole headless platform in one record: the stand-ins for the display,
// speaker and clock, files in memory and a system that only records the start
// of another program. Tests, fuzz targets, benchmarks and the headless driver
// build their console on it; a driver that writes real files and starts real
// programs puts its own in place of the two stand-ins.
//
//   Keyboard keyboard;
//   HeadlessPlatform headless{keyboard};
//   Console console{headless.platform(), keyboard};

#include <functional>
#include <string>
#include <vector>

#include "headless/headless.h"
#include "headless/memory_files.h"
#include "platform/platform.h"

namespace vorpax {

// Records the start of another program instead of starting it.
class StandInSystem final : public System {
 public:
  StartFailure startProgram(const std::string& path, const std::vector<std::string>& args) override;
  void reportError(std::string_view text) override;

  std::vector<std::vector<std::string>> started;  // the path, then the arguments
  std::string errors;
};

struct HeadlessPlatform final : Frontend {
  // Keys of the script go to `keys`. Real files and a real system, when given,
  // take the place of the stand-ins.
  explicit HeadlessPlatform(KeySink& keys, Files* realFiles = nullptr, System* realSystem = nullptr)
      : pacer(keys),
        files(realFiles ? realFiles : &memoryFiles),
        system(realSystem ? realSystem : &standInSystem) {}
  HeadlessPlatform(const HeadlessPlatform&) = delete;
  HeadlessPlatform& operator=(const HeadlessPlatform&) = delete;

  // What the console runs on; a test may pace it with a pacer of its own.
  Platform platform() { return platform(pacer); }
  Platform platform(Pacer& pacerInUse) {
    return Platform{display, speaker, pacerInUse, *files, *system, *this};
  }

  void leaveConsole() override;

  CountingDisplay display;
  RecordingSpeaker speaker;
  ScriptedPacer pacer;
  MemoryFiles memoryFiles;
  StandInSystem standInSystem;
  Files* files;
  System* system;
  int leaves = 0;                 // how often the console was left
  std::function<void()> onLeave;  // the driver writes its dumps here
};

}  // namespace vorpax
