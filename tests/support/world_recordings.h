#pragma once
// Recordings for the world table's tests: games the autopilot played, with a
// recording's heading, and what the closing screen shows when the headless
// platform replays a recording on its own (the yardstick of the server's check).

#include <string>

#include "support/autopilot.h"

namespace vorpax::support {

// The recording of the autopilot's first winning game from the seed on.
struct WorldRecording {
  std::string text;
  Single score = 0;
};
WorldRecording winningRecording(const std::string& name, int firstSeed = 1);

// The text with the first `from` in it replaced by `to` (as it was without one).
inline std::string replacedOnce(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Row 17 of the closing screen of the replay's first game ("YOUR SCORE, ANN,
// WAS 300 "), or empty when it finishes none.
std::string closingScoreRow(const std::string& recording);

}  // namespace vorpax::support
