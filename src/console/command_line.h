#pragma once
// This program's command line as it was started. The program itself reads no
// arguments; it only hands them on unchanged to the program that takes its
// place (runProgram).

#include <string>
#include <vector>

namespace vorpax {

struct CommandLine {
  std::vector<std::string> args;  // argv[0] (as the program was started) first
};

// The command line main() was given.
inline CommandLine commandLineFrom(int argc, const char* const* argv) {
  return CommandLine{std::vector<std::string>(argv, argv + argc)};
}

}  // namespace vorpax
