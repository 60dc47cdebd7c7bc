#pragma once
// A fresh temporary directory, made the current directory for as long as the
// object lives, for in-process runs of the program: the score file lands there.
// Afterwards the previous directory is current again and this one is gone.

#include <filesystem>
#include <system_error>

#include "support/temporary_directory.h"

namespace vorpax::support {

class ScratchDirectory {
 public:
  ScratchDirectory() : previous_(std::filesystem::current_path()), directory_("vorpax-run") {
    std::filesystem::current_path(directory_.path());
  }
  // Back to the previous directory before this one is removed.
  ~ScratchDirectory() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const std::filesystem::path& path() const { return directory_.path(); }

 private:
  std::filesystem::path previous_;
  TemporaryDirectory directory_;
};

}  // namespace vorpax::support
