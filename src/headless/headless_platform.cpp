/*
 * Keeps starts and error texts in memory for a later look and counts each leaving of the console;
 * a start reports success, so its caller goes on as if the program ran.
 */
#include "headless/headless_platform.h"

namespace vorpax {

StartFailure StandInSystem::startProgram(const std::string& path,
                                         const std::vector<std::string>& args) {
  std::vector<std::string> start{path};
  start.insert(start.end(), args.begin(), args.end());
  started.push_back(std::move(start));
  return StartFailure::None;
}

void StandInSystem::reportError(std::string_view text) {
  errors += text;
}

void HeadlessPlatform::leaveConsole() {
  ++leaves;
  if (onLeave) onLeave();
}

}  // namespace vorpax
