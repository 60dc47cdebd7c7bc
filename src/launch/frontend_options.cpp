/*
 * Turns the leading command-line options into a run that is ready to start. The options are first
 * sorted into fields, with the remaining arguments kept in order for the program; prepareRun then
 * opens the recording or reads the replay, and last of all changes the current directory. Each
 * step reports failure through an empty result and a message, and prepareRun prints that message
 * and picks the exit code.
 */
#include "launch/frontend_options.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
    if (arg == "--data-dir") {
      if (options.dataDir) {
        error = "--data-dir given twice";
        return std::nullopt;
      }
      // An empty argument counts as a name here, since its first character is the terminating zero
      // and not "-". It is refused below because an empty `dataDir` already stands for the default
      // folder.
      const bool named = i + 1 < argc && argv[i + 1][0] != '-';
      options.dataDir = named ? std::string(argv[++i]) : std::string();
      if (named && options.dataDir->empty()) {
        error = "--data-dir needs a folder name, not an empty one";
        return std::nullopt;
      }
      continue;
    }
    std::optional<std::string>* target = arg == "--record"   ? &options.record
                                         : arg == "--replay" ? &options.replay
                                                             : nullptr;
    if (target == nullptr) break;  // the program's own arguments begin
    // Unlike the folder, the file name is required and taken whatever it begins with: `--record
    // --replay` records to a file called "--replay".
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

std::optional<std::string> defaultDataDir(std::string& error) {
  // Only an absolute XDG_DATA_HOME counts: a relative one is to be ignored.
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  // An empty value fails the test for "/" as well, so it falls through to HOME like an unset one.
  if (dataHome != nullptr && dataHome[0] == '/') return std::string(dataHome) + "/vorpax";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.local/share/vorpax";
  error = "no data folder: neither XDG_DATA_HOME nor HOME names one";
  return std::nullopt;
}

// Folders made before a failure are left in place. The message names the path that failed, which
// may be a parent of `folder`.
bool enterDataDir(const std::string& folder, std::string& error) {
  auto failed = [&](const std::string& path) {
    error = path + ": " + std::strerror(errno);
    return false;
  };
  // Each missing folder on the way, from the first below the root.
  for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    // The search starts at 1 to pass over a leading slash. "/a/b" gives "/a", then "/a/b" when no
    // slash is left and substr takes the whole string.
    const std::string path = folder.substr(0, slash);
    // EEXIST is the usual case for the parents. It also comes for a plain file of that name, which
    // the next mkdir or the chdir then refuses.
    if (!path.empty() && ::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return failed(path);
    if (slash == std::string::npos) break;
  }
  if (::chdir(folder.c_str()) != 0) return failed(folder);
  return true;
}

// The callback holds the recorder itself, not this object, so the run may be moved afterwards; but
// the recorder must outlive the callback. Without a recorder the callback is empty.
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
    // Missing events stop the run, while a warning is only printed and the events that were read
    // are still played.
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
  if (options.dataDir) {
    // An empty name is `--data-dir` alone. A relative one is resolved from the starting directory,
    // which is still current here.
    std::optional<std::string> folder =
        options.dataDir->empty() ? defaultDataDir(error) : options.dataDir;
    if (!folder || !enterDataDir(*folder, error)) {
      std::fprintf(stderr, "%s: %s\n", program.c_str(), error.c_str());
      exitCode = kExitNoDataDir;
      return std::nullopt;
    }
  }
  return run;
}

}  // namespace vorpax
