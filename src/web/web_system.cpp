#include "web/web_system.h"

namespace vorpax {

StartFailure WebSystem::startProgram(const std::string&, const std::vector<std::string>&) {
  return StartFailure::BadFormat;  // nothing in a browser is a program to load
}

void WebSystem::reportError(std::string_view text) {
  page_.reportError(text);
}

}  // namespace vorpax
