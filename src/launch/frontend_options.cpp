#include "launch/frontend_options.h"

#include <cstdio>
#include <string_view>

#include "launch/replay_files.h"

namespace vorpax {

std::optional<FrontendOptions> frontendOptions(int argc, const char* const* argv,
                                               std::string& error) {
  FrontendOptions options;
  if (argc > 0) options.rest.emplace_back(argv[0]);
  int i = 1;
  for (; i < argc; ++i) {
    const std::string_view arg = argv[i];
    std::optional<std::string>* target = arg == "--record"   ? &options.record
                                         : arg == "--replay" ? &options.replay
                                                             : nullptr;
    if (target == nullptr) break;  // the program's own arguments begin
    if (i + 1 == argc) {
      error = std::string(arg) + " needs a file name";
      return std::nullopt;
    }
    if (*target) {
      error = std::string(arg) + " given twice";
      return std::nullopt;
    }
    *target = argv[++i];
  }
  if (options.record && options.replay) {
    error = "--record and --replay do not go together";
    return std::nullopt;
  }
  for (; i < argc; ++i)
    options.rest.emplace_back(argv[i]);
  return options;
}

KeyTaken FrontendRun::keyTaken() {
  if (!recorder) return {};
  KeyRecorder* noting = recorder.get();
  return [noting](ProgramTicks at, const KeyEvent& key) { noting->note(at, key); };
}

std::optional<FrontendRun> prepareRun(const FrontendOptions& options, const std::string& program,
                                      int& exitCode) {
  FrontendRun run;
  std::string error;
  if (options.record) {
    run.recorder = KeyRecorder::create(*options.record, program, error);
    if (!run.recorder) {
      std::fprintf(stderr, "%s: %s\n", program.c_str(), error.c_str());
      exitCode = kExitCannotRecord;
      return std::nullopt;
    }
  }
  if (options.replay) {
    ReadScript read = readScriptFile(*options.replay, "recording");
    if (!read.events) {
      std::fprintf(stderr, "%s: %s\n", program.c_str(), read.error.c_str());
      exitCode = kExitBadRecording;
      return std::nullopt;
    }
    if (!read.warning.empty())
      std::fprintf(stderr, "%s: %s\n", program.c_str(), read.warning.c_str());
    run.replay = std::move(read.events);
  }
  return run;
}

}  // namespace vorpax
