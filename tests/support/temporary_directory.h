#pragma once
// A fresh, empty directory in the temporary directory ($TMPDIR, else /tmp),
// removed with everything in it when the object goes: at the end of a test,
// also when the test fails or throws.

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace vorpax::support {

class TemporaryDirectory {
 public:
  // The directory's name is the prefix and six random characters.
  explicit TemporaryDirectory(const std::string& prefix = "vorpax") {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary directory");
    path_ = pattern;
  }
  ~TemporaryDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace vorpax::support
