#pragma once
// A whole file read into memory, up to a size (a script, a recording), or
// written at once (a dump, an export).

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vorpax {

struct WholeFile {
  enum class Fault { None, CannotRead, TooLarge };
  Fault fault = Fault::None;
  std::string bytes;  // the whole file, when there is no fault
  std::string cause;  // CannotRead: the system's reason
};

// The file at `path`, or standard input without one. A directory, a closed
// standard input or a read error cannot be read; a file of more than `limit`
// bytes is too large, found before more than that is kept.
WholeFile readWholeFile(const std::optional<std::string>& path, std::size_t limit);

// Writes the file at `path` (created, or emptied) through `write`, which gets
// its descriptor and says whether all went out; the file is closed after.
// False, with the system's reason in `cause`, when it cannot be opened, written
// or closed: a regular file is then removed, not left half written (a device
// such as /dev/full stays).
bool writeWholeFile(const std::string& path, const std::function<bool(int fd)>& write,
                    std::string& cause);
// The same with the bytes of `content`.
bool writeWholeFile(const std::string& path, std::string_view content, std::string& cause);

}  // namespace vorpax
