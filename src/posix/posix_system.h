#pragma once
// The operating system of the console on Linux: another program started in this
// process's place with execve, errors written to standard error.

#include "platform/system.h"

namespace vorpax {

class PosixSystem final : public System {
 public:
  StartFailure startProgram(const std::string& path, const std::vector<std::string>& args) override;
  void reportError(std::string_view text) override;
};

}  // namespace vorpax
