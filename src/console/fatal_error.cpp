#include "console/fatal_error.h"

#include <cstdio>
#include <string_view>

namespace vorpax {

void raiseFatal(std::string_view text, FailingStep where) {
  throw FatalError{std::string(text), where.segment, where.offset};
}

std::string formatLocation(const FatalError& error) {
  char buffer[10];
  std::snprintf(buffer, sizeof buffer, "%04X:%04X", error.segment, error.offset);
  return buffer;
}

}  // namespace vorpax
