#pragma once
// The options of the live frontends, recognised only as leading arguments and
// taken off the command line before the program sees it, so that a program it
// hands over to gets the rest:
//
//   vorpax [--data-dir [DIR]] [--record FILE | --replay FILE] [ARGUMENTS...]
//
// --data-dir runs the program in DIR (made if missing; without DIR, the user's
// data folder for vorpax), so that a game started from the desktop keeps its
// score file there rather than in the home folder. DIR is the next argument
// unless that begins with "-".

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "headless/key_script.h"
#include "launch/key_recorder.h"
#include "live/key_inbox.h"

namespace vorpax {

struct FrontendOptions {
  std::optional<std::string> record;  // note every key the program takes there
  std::optional<std::string> replay;  // play a recording instead of the player's keys
  // The folder to run the program in; empty with --data-dir alone (the default).
  std::optional<std::string> dataDir;
  std::vector<std::string> rest;  // the program's name, then what follows the options
};

// The options at the front of argv; nothing when they are faulty, the reason in `error`.
std::optional<FrontendOptions> frontendOptions(int argc, const char* const* argv,
                                               std::string& error);

// What the options ask of a run, made ready before the frontend opens, so that
// a recording that cannot be created, or read, stops the program before it
// takes the terminal or the window over.
struct FrontendRun {
  std::unique_ptr<KeyRecorder> recorder;           // with --record
  std::optional<std::vector<ScriptEvent>> replay;  // with --replay
  // What the frontend tells of every key the program takes: the recorder, if any.
  KeyTaken keyTaken();
};

inline constexpr int kExitCannotRecord = 1;
inline constexpr int kExitNoDataDir = 1;
inline constexpr int kExitBadRecording = 2;

// The folder --data-dir alone stands for: $XDG_DATA_HOME/vorpax, or
// $HOME/.local/share/vorpax where XDG_DATA_HOME is unset, empty or relative;
// nothing, the reason in `error`, without either.
std::optional<std::string> defaultDataDir(std::string& error);

// Makes the folder and every missing parent (mode 0700, as the user's data
// folders are) and makes it the current directory; false, the reason in
// `error`, when it cannot.
bool enterDataDir(const std::string& folder, std::string& error);

// The run the options ask for; nothing, with one line on standard error
// (starting with `program`) and the exit code in `exitCode`, when it cannot be.
// The recording is opened first, so that its name is taken from where the
// program was started; then the program moves to its data folder.
std::optional<FrontendRun> prepareRun(const FrontendOptions& options, const std::string& program,
                                      int& exitCode);

}  // namespace vorpax
