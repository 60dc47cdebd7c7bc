/*
 * Moves whole files between memory and descriptors, with failures reported in the result. Reading
 * gathers chunks until end of input, under a size limit. Writing goes through a callback, and the
 * overload for content supplies one that loops over partial writes.
 */
#include "posix/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vorpax {

namespace {

WholeFile cannotRead(int error) {
  return WholeFile{WholeFile::Fault::CannotRead, {}, std::strerror(error)};
}

WholeFile readAll(int fd, std::size_t limit) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) return cannotRead(errno);
  if (S_ISDIR(status.st_mode)) return cannotRead(EISDIR);
  WholeFile file;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return cannotRead(errno);
    if (n == 0) return file;
    // Checked before the append, so bytes never outgrows the limit; with a limit of 100, exactly
    // 100 bytes pass and 101 are refused.
    if (file.bytes.size() + static_cast<std::size_t>(n) > limit) {
      return WholeFile{WholeFile::Fault::TooLarge, {}, {}};
    }
    file.bytes.append(buffer, static_cast<std::size_t>(n));
  }
}

}  // namespace

WholeFile readWholeFile(const std::optional<std::string>& path, std::size_t limit) {
  if (!path) return readAll(STDIN_FILENO, limit);
  const int fd = ::open(path->c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return cannotRead(errno);
  WholeFile file = readAll(fd, limit);
  ::close(fd);
  return file;
}

bool writeWholeFile(const std::string& path, const std::function<bool(int fd)>& write,
                    std::string& cause) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    cause = std::strerror(errno);
    return false;
  }
  // Cleared so that a callback failing without a system error gets the general text, not a stale
  // reason.
  errno = 0;
  bool written = write(fd);
  if (!written) cause = errno != 0 ? std::strerror(errno) : "the file could not be written";
  struct stat status {};
  const bool regular = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
  // A close can report a write error that was delayed until then; an earlier failure keeps its own
  // cause.
  if (::close(fd) != 0 && written) {
    written = false;
    cause = std::strerror(errno);
  }
  if (!written && regular) ::unlink(path.c_str());
  return written;
}

bool writeWholeFile(const std::string& path, std::string_view content, std::string& cause) {
  return writeWholeFile(
      path,
      [content](int fd) mutable {
        while (!content.empty()) {
          const ssize_t n = ::write(fd, content.data(), content.size());
          if (n < 0 && errno == EINTR) continue;
          if (n <= 0) return false;
          // After 4 of 10 bytes are taken, the next pass offers the remaining 6.
          content.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
      },
      cause);
}

}  // namespace vorpax
