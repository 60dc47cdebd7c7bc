#include "launch/replay_files.h"

#include <fstream>
#include <sstream>

namespace vorpax {

std::optional<std::vector<ScriptEvent>> readRecording(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  if (!in) {
    error = "cannot read the recording \"" + path + "\"";
    return std::nullopt;
  }
  try {
    return parseKeyScript(text.str());
  } catch (const ScriptError& fault) {
    error = path + ": " + fault.what();
    return std::nullopt;
  }
}

}  // namespace vorpax
