#pragma once
// Shell commands for the end-to-end tests: a word quoted for sh, and a command
// run with its standard output (bytes as they are) and exit status.

#include <array>
#include <cstdio>
#include <string>

namespace vorpax::support {

inline std::string shellQuoted(const std::string& text) {
  std::string out = "'";
  for (char c : text)
    out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Runs the command with sh; its standard output, and its status in `status`.
inline std::string runShell(const std::string& command, int* status = nullptr) {
  std::string output;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  std::array<char, 65536> buffer;
  std::size_t n;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
    output.append(buffer.data(), n);
  const int result = ::pclose(pipe);
  if (status != nullptr) *status = result;
  return output;
}

}  // namespace vorpax::support
