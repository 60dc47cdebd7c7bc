#pragma once
// The key script of a headless run: one event a line, in file order. A line may
// start with a time (`@N`: N ms of program time since the start; `+N`: N ms after
// the previous event was delivered; `@Nt` and `+Nt` the same in ticks of the
// 1 193 180 Hz timer, exact to the program's own steps, as recordings give them);
// without one it is delivered when the program next finds the key queue empty
// while waiting for a key. Then one of
//   key NAME...   key-down events of named keys
//   type TEXT     the keys typing TEXT (everything after the one blank)
//   screen FILE   a screen dump written to FILE
// `#` starts a comment (except inside the text of `type`); blank lines are ignored.
// Times given with `@` run forward: one earlier than an `@` time before it is a
// faulty line.
//
// A recording (a script the live game wrote, whose first line is
// kRecordingHeading) ends with a newline; one whose last line has none was cut
// off while it was written (a full disk, a kill), and that line is left out.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/key_event.h"
#include "platform/program_clock.h"

namespace vorpax {

struct WhenIdle {
  friend bool operator==(const WhenIdle&, const WhenIdle&) = default;
};
struct At {
  std::uint64_t milliseconds = 0;  // program time since the start
  friend bool operator==(const At&, const At&) = default;
};
struct After {
  std::uint64_t milliseconds = 0;  // since the previous event was delivered
  friend bool operator==(const After&, const After&) = default;
};
struct AtTicks {
  std::uint64_t ticks = 0;  // program time since the start, in timer ticks
  friend bool operator==(const AtTicks&, const AtTicks&) = default;
};
struct AfterTicks {
  std::uint64_t ticks = 0;  // since the previous event was delivered, in timer ticks
  friend bool operator==(const AfterTicks&, const AfterTicks&) = default;
};
using ScriptTiming = std::variant<WhenIdle, At, After, AtTicks, AfterTicks>;

struct ScriptEvent {
  ScriptTiming timing;
  std::vector<KeyEvent> keys;             // a key or type line: delivered together, in order
  std::optional<std::string> screenFile;  // a screen line: where the dump goes
  int line = 0;                           // 1-based line of the script it came from
  friend bool operator==(const ScriptEvent&, const ScriptEvent&) = default;
};

// A line the script language does not accept.
struct ScriptError : std::runtime_error {
  ScriptError(int line, std::string message);
  int line;
  std::string message;  // without the line number
};

// How a recording's first line starts, before what made it and when.
inline constexpr std::string_view kRecordingHeading = "# vorpax recording made by ";

// The largest script or recording read, in bytes: a recording of an hour of
// play with a key held all along takes about 2 MB.
inline constexpr std::size_t kMaxScriptBytes = 8 * 1024 * 1024;

struct ParsedScript {
  std::vector<ScriptEvent> events;
  // The line of a recording left out since it was cut off; 0 for none.
  int cutOffLine = 0;
};

// The events of a whole script; throws ScriptError at the first faulty line.
ParsedScript parseScript(std::string_view text);
// The same, the events alone.
std::vector<ScriptEvent> parseKeyScript(std::string_view text);

// The key event of a name of `key` (Enter, F1, GreyUp, Ctrl-A, Alt-65, ...).
// Any key event at all has a name of its own, by its codes: `Key-S-Q` a key
// without a character (make code S, key-queue code Q), `Char-S-C` a key typing
// the character code C, and `GreyKey-S-Q`, `GreyChar-S-C` the same with the
// extended-key prefix (the separate cursor block).
std::optional<KeyEvent> namedKey(std::string_view name);

// A script line delivering the key at program time `at` (in ticks), which
// parses back to exactly that event: `@Nt key NAME`, or `@Nt type C` for a
// printable ASCII character typed by its key.
std::string scriptLineOf(std::uint64_t at, const KeyEvent& key);

// The largest time a script may give: beyond it program time would overflow.
inline constexpr std::uint64_t kMaxScriptMilliseconds = 1'000'000'000'000;  // some 31 years
// A time in ticks goes as far, so that every key a script's @N delivers has a
// recording line of its own.
inline constexpr std::uint64_t kMaxScriptTicks = ticksFromMilliseconds(kMaxScriptMilliseconds);

}  // namespace vorpax
