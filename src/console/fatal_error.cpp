#include "console/fatal_error.h"

#include <cstdio>
#include <string_view>

namespace vorpax {

namespace {

// FNV-1a of the file's base name, folded to 16 bits: stable across build
// directories, distinct enough to tell the modules apart.
std::uint16_t segmentOf(std::string_view file) {
  if (auto slash = file.find_last_of('/'); slash != std::string_view::npos) {
    file.remove_prefix(slash + 1);
  }
  std::uint32_t hash = 2166136261u;
  for (char c : file) {
    hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  }
  return static_cast<std::uint16_t>(hash ^ (hash >> 16));
}

}  // namespace

void raiseFatal(std::string_view text, SourceLocation where) {
  throw FatalError{std::string(text), segmentOf(where.file_name()),
                   static_cast<std::uint16_t>(where.line())};
}

std::string formatLocation(const FatalError& error) {
  char buffer[10];
  std::snprintf(buffer, sizeof buffer, "%04X:%04X", error.segment, error.offset);
  return buffer;
}

}  // namespace vorpax
