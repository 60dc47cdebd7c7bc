#pragma once
// The check of a recording sent to the world table: the recording is replayed
// on the headless platform with files in memory, and each game it finishes is
// taken as the closing screen shows it (the name typed and the score reached).
// Nothing the recording claims is believed; only its keys count.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/program_clock.h"

namespace vorpax {

// What one replay may take. A recording of a finished game is a few kilobytes
// and replays in about a millisecond, so these only stop recordings made to
// keep the server busy.
struct ReplayLimits {
  std::size_t maxBytes = 64 * 1024;            // the recording's text
  std::size_t maxKeys = 20'000;                // key events in the whole recording
  std::uint64_t maxProgramMinutes = 120;       // program time the replay may reach
  std::chrono::milliseconds maxWallTime{500};  // the replay's own running time
};

struct FinishedGame {
  std::string name;  // as typed, its codes in UTF-8 (code page 437)
  std::int64_t score = 0;
  // The SHA-256 of the recording's text up to the end of the line of the last
  // key the game took: a longer recording of the same run (sent again after
  // its next game) gives its earlier games the same digests.
  std::string digest;
  friend bool operator==(const FinishedGame&, const FinishedGame&) = default;
};

struct CheckedRecording {
  std::vector<FinishedGame> games;  // in the order played; none when refused
  std::string refusal;              // why the recording is refused, in one line; empty if taken
};

// Replays the recording within the limits. A recording is refused when it is
// no recording (its heading, UTF-8 text), does not parse, goes past a limit,
// or finishes no game.
CheckedRecording checkRecording(std::string_view text, const ReplayLimits& limits);

// Whether the text is valid UTF-8 without NUL bytes: what the tables store.
bool isStorableText(std::string_view text);

}  // namespace vorpax
