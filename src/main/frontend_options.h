#pragma once
// The options of the live frontends, recognised only as leading arguments and
// taken off the command line before the program sees it, so that a program it
// hands over to gets the rest:
//
//   vorpax [--record FILE | --replay FILE] [ARGUMENTS...]

#include <optional>
#include <string>
#include <vector>

namespace vorpax {

struct FrontendOptions {
  std::optional<std::string> record;  // note every key the program takes there
  std::optional<std::string> replay;  // play a recording instead of the player's keys
  std::vector<std::string> rest;      // the program's name, then what follows the options
};

// The options at the front of argv; nothing when they are faulty, the reason in `error`.
std::optional<FrontendOptions> frontendOptions(int argc, const char* const* argv,
                                               std::string& error);

}  // namespace vorpax
