/*
 * Reads a script from a file or standard input and parses it, turning read faults and faulty lines
 * into messages for the caller to print. `events` is set only when parsing succeeds, so callers
 * test it to tell failure from success.
 */
#include "launch/replay_files.h"

#include "headless/script_text.h"
#include "posix/whole_file.h"

namespace vorpax {

ReadScript readScriptFile(const std::optional<std::string>& path, const std::string& what) {
  ReadScript read;
  const std::string named = path ? "the " + what + " \"" + quotedText(*path) + "\""
                                 : "the " + what + " from standard input";
  const std::string source = path ? quotedText(*path) : "standard input";
  const WholeFile file = readWholeFile(path, kMaxScriptBytes);
  if (file.fault == WholeFile::Fault::CannotRead) {
    read.error = "cannot read " + named + ": " + file.cause;
    return read;
  }
  if (file.fault == WholeFile::Fault::TooLarge) {
    // A whole-number division: a limit that is no multiple of 1 MiB would be shown rounded down.
    read.error = named + " is larger than " + std::to_string(kMaxScriptBytes / (1024 * 1024)) +
                 " MiB, more than any " + what + " needs";
    return read;
  }
  try {
    ParsedScript parsed = parseScript(file.bytes);
    // A cut-off last line is no error: the events before it are still returned.
    if (parsed.cutOffLine != 0) {
      read.warning = source + ": the recording ends early: line " +
                     std::to_string(parsed.cutOffLine) + " is cut off and left out";
    }
    read.events = std::move(parsed.events);
  } catch (const ScriptError& fault) {
    read.error = source + ": " + fault.what();
  }
  return read;
}

}  // namespace vorpax
