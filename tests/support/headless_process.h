#pragma once
// Runs build/vorpax-headless as a process of its own in a fresh temporary
// directory, the way bug reports and replays run it. The build directory comes
// from VORPAX_BUILD_DIR, which CTest passes to the tests.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/temporary_directory.h"

namespace vorpax::support {

struct ProcessResult {
  int exitCode = -1;               // -1 when it did not exit normally
  std::string errors;              // what it wrote on standard error
  long peakResidentKilobytes = 0;  // the most memory it held at once
};

// What the driver's process is given besides its directory.
struct ProcessSetup {
  // The directory is removed once the driver stands in it: it runs without a
  // current directory. The directory must be empty.
  bool removeDirectory = false;
  // RLIMIT_NOFILE, set once the driver reads its script (the loader before it
  // needs a handle): with 3, standard input, output and error take every handle
  // it may hold.
  std::optional<unsigned long> openFileLimit;
  // RLIMIT_FSIZE in bytes: a write past it fails with EFBIG (its signal,
  // SIGXFSZ, ignored), as on a file system that cannot take a larger file.
  std::optional<unsigned long> fileSizeLimit;
};

class HeadlessDirectory {
 public:
  HeadlessDirectory();  // a new, empty directory, removed with the object
  HeadlessDirectory(const HeadlessDirectory&) = delete;
  HeadlessDirectory& operator=(const HeadlessDirectory&) = delete;

  const std::filesystem::path& path() const { return path_.path(); }
  void write(const std::string& name, const std::string& content) const;
  // The file's content, or nothing when it does not exist.
  std::optional<std::string> read(const std::string& name) const;

  // Runs the driver in this directory; standard input is the given text.
  ProcessResult run(const std::vector<std::string>& args, const std::string& input = {},
                    const ProcessSetup& setup = {}) const;

 private:
  TemporaryDirectory path_;     // where the program runs
  TemporaryDirectory streams_;  // its standard input and error, kept apart
};

// Where the driver is: in VORPAX_BUILD_DIR, or else in the build the tests come from.
std::optional<std::filesystem::path> headlessDriver();

// A screen dump split into its lines (header, 25 glyph rows, 25 attribute rows).
std::vector<std::string> dumpLines(const std::string& dump);

}  // namespace vorpax::support
