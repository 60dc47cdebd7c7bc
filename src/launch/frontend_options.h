#pragma once
// The options of the live frontends, recognised only as leading arguments and
// taken off the command line before the program sees it, so that a program it
// hands over to gets the rest:
//
//   vorpax [--record FILE | --replay FILE] [ARGUMENTS...]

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
  std::vector<std::string> rest;      // the program's name, then what follows the options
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
inline constexpr int kExitBadRecording = 2;

// The run the options ask for; nothing, with one line on standard error
// (starting with `program`) and the exit code in `exitCode`, when it cannot be.
std::optional<FrontendRun> prepareRun(const FrontendOptions& options, const std::string& program,
                                      int& exitCode);

}  // namespace vorpax
