#include "posix/posix_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string_view>

#include "posix/errno_kinds.h"

namespace vorpax {

namespace {

// The directory of an absolute path.
std::string directoryOf(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseNameOf(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

FileError lastError() {
  return fileErrorOf(errno);
}

// The absolute path without links, or the error of finding it.
FileError resolve(const std::string& path, std::string& resolvedPath) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return lastError();
  resolvedPath = resolved;
  std::free(resolved);
  return FileError::None;
}

// The writer's process number, then a random part: "1234-0123456789abcdef".
std::string uniqueSuffix() {
  static std::mt19937_64 generator{std::random_device{}() ^
                                   (static_cast<std::uint64_t>(::getpid()) << 32)};
  char text[48];
  std::snprintf(text, sizeof text, "%ld-%016llx", static_cast<long>(::getpid()),
                static_cast<unsigned long long>(generator()));
  return text;
}

// The writer of a replacement named ".STEM.PID-HEX.tmp", or 0 when the name is
// not one of a replacement of that stem.
pid_t writerOf(std::string_view name, std::string_view stem) {
  const std::string_view tail = ".tmp";
  if (name.size() < stem.size() + 2 + tail.size() || name[0] != '.' ||
      name.substr(1, stem.size()) != stem || name[1 + stem.size()] != '.' ||
      !name.ends_with(tail)) {
    return 0;
  }
  std::string_view suffix =
      name.substr(stem.size() + 2, name.size() - stem.size() - 2 - tail.size());
  const std::size_t dash = suffix.find('-');
  if (dash == 0 || dash == std::string_view::npos || suffix.size() - dash - 1 != 16) return 0;
  long pid = 0;
  for (char c : suffix.substr(0, dash)) {
    if (c < '0' || c > '9' || pid > 100'000'000) return 0;
    pid = pid * 10 + (c - '0');
  }
  for (char c : suffix.substr(dash + 1)) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return 0;
  }
  return static_cast<pid_t>(pid);
}

// The replacements being written, where a signal handler can find them: a
// process that a signal ends takes them away first. Fixed slots of plain
// characters, so that reading them needs no lock and no allocation.
constexpr std::size_t kRegisteredSlots = 16;
struct RegisteredReplacement {
  std::atomic<bool> used{false};
  char path[PATH_MAX];
};
RegisteredReplacement gRegistered[kRegisteredSlots];
static_assert(std::atomic<bool>::is_always_lock_free, "read in signal handlers");

// The slot the path now has, or -1 when every slot is taken (the game writes
// one file at a time) or the path is too long for one.
int registerReplacement(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  for (std::size_t i = 0; i < kRegisteredSlots; ++i) {
    RegisteredReplacement& slot = gRegistered[i];
    if (slot.used.load(std::memory_order_acquire)) continue;
    std::memcpy(slot.path, path.c_str(), path.size() + 1);
    slot.used.store(true, std::memory_order_release);
    return static_cast<int>(i);
  }
  return -1;
}

void unregisterReplacement(int slot) {
  if (slot >= 0) gRegistered[slot].used.store(false, std::memory_order_release);
}

bool processGone(pid_t pid) {
  return pid != ::getpid() && ::kill(pid, 0) != 0 && errno == ESRCH;
}

}  // namespace

void removeOpenReplacements() {
  for (RegisteredReplacement& slot : gRegistered) {
    if (slot.used.load(std::memory_order_acquire)) ::unlink(slot.path);
  }
}

void removeLeftoverReplacements(const std::string& directory, const std::string& stem) {
  DIR* entries = ::opendir(directory.c_str());
  if (entries == nullptr) return;
  while (const dirent* entry = ::readdir(entries)) {
    const pid_t writer = writerOf(entry->d_name, stem);
    // Only a file whose writer has ended: a live writer may still replace its target.
    if (writer > 0 && processGone(writer)) ::unlinkat(::dirfd(entries), entry->d_name, 0);
  }
  ::closedir(entries);
}

PosixFiles::PosixFiles() : writeBytes(::write) {}

PosixFiles::~PosixFiles() {
  while (!open_.empty())
    remove(open_.begin()->first);
}

// The checks a direct open for writing would make, plus those of the rename
// that replaces the file. The absolute path tells two names of one file apart
// from two files, and keeps the file where it was opened whatever the current
// directory becomes.
TargetResult PosixFiles::findTarget(std::string_view name) {
  TargetResult result;
  const std::string path(name);
  struct stat link {};
  if (::lstat(path.c_str(), &link) != 0) {
    if (errno != ENOENT) return {lastError(), {}};
    std::string directory;
    if (FileError error = resolve(".", directory); error != FileError::None) return {error, {}};
    result.target = (directory == "/" ? "" : directory) + "/" + path;  // a new file
    return result;
  }
  // A link stays a link: the file it leads to is the one replaced.
  if (FileError error = resolve(path, result.target); error != FileError::None) return {error, {}};
  struct stat status {};
  if (::stat(result.target.c_str(), &status) != 0) return {lastError(), {}};
  // A directory, or a device or pipe, is not a text file that can be replaced.
  if (!S_ISREG(status.st_mode)) return {FileError::AccessDenied, {}};
  if (::faccessat(AT_FDCWD, result.target.c_str(), W_OK, AT_EACCESS) != 0) {
    return {lastError(), {}};
  }
  // In a sticky directory only the owner of the file or of the directory may
  // replace the file.
  struct stat directory {};
  uid_t self = ::geteuid();
  if (::stat(directoryOf(result.target).c_str(), &directory) == 0 &&
      (directory.st_mode & S_ISVTX) != 0 && self != 0 && status.st_uid != self &&
      directory.st_uid != self) {
    return {FileError::AccessDenied, {}};
  }
  return result;
}

// The temporary beside the target, with the old file's permission bits (and
// owner, where allowed) or, for a new file, those of any new file.
CreateResult PosixFiles::createReplacement(const std::string& target) {
  struct stat status {};
  const bool exists = ::stat(target.c_str(), &status) == 0;
  constexpr mode_t kNewFileMode = 0666;  // narrowed by the umask
  const mode_t mode = exists ? (status.st_mode & 0777) : kNewFileMode;
  Replacement file;
  file.targetPath = target;
  // Bounded so that a long target name still leaves room for the suffix.
  const std::string stem = baseNameOf(target).substr(0, 64);
  const std::string directory = directoryOf(target);
  // A writer killed before it could clean up (SIGKILL, a power cut) left its
  // replacement behind: the next write takes it away.
  removeLeftoverReplacements(directory, stem);
  for (int attempt = 0; attempt < 100; ++attempt) {
    file.temporaryPath = directory + "/." + stem + "." + uniqueSuffix() + ".tmp";
    file.fd = ::open(file.temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (file.fd >= 0 || errno != EEXIST) break;
  }
  if (file.fd < 0) return {lastError(), kNoFile};
  if (exists) {
    if (status.st_uid != ::geteuid() || status.st_gid != ::getegid()) {
      // Only a privileged program may give the file away; others keep their own.
      [[maybe_unused]] int ignored = ::fchown(file.fd, status.st_uid, status.st_gid);
    }
    if (::fchmod(file.fd, mode) != 0) {
      FileError error = lastError();
      ::close(file.fd);
      ::unlink(file.temporaryPath.c_str());
      return {error, kNoFile};
    }
  }
  file.registeredSlot = registerReplacement(file.temporaryPath);
  const FileHandle handle = nextHandle_++;
  open_.emplace(handle, std::move(file));
  return {FileError::None, handle};
}

WriteResult PosixFiles::write(FileHandle handle, const char* data, std::size_t size) {
  const int fd = open_.at(handle).fd;
  for (;;) {
    ssize_t written = writeBytes(fd, data, size);
    if (written >= 0) return {FileError::None, static_cast<std::size_t>(written)};
    if (errno != EINTR) return {lastError(), 0};
  }
}

FileError PosixFiles::sync(FileHandle handle) {
  Replacement& file = open_.at(handle);
  if (::fsync(file.fd) != 0) return lastError();
  const int closed = ::close(file.fd);
  file.fd = -1;  // closed even when close reports an error
  return closed == 0 ? FileError::None : lastError();
}

FileError PosixFiles::replace(FileHandle handle) {
  Replacement& file = open_.at(handle);
  if (::rename(file.temporaryPath.c_str(), file.targetPath.c_str()) != 0) return lastError();
  unregisterReplacement(file.registeredSlot);
  const std::string directoryPath = directoryOf(file.targetPath);
  open_.erase(handle);
  // The rename has taken effect; making the directory entry durable is a best
  // effort that cannot undo it, so its failure is not an error of the file.
  int directory = ::open(directoryPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory >= 0) {
    ::fsync(directory);
    ::close(directory);
  }
  return FileError::None;
}

void PosixFiles::remove(FileHandle handle) {
  auto it = open_.find(handle);
  if (it == open_.end()) return;
  if (it->second.fd >= 0) ::close(it->second.fd);
  ::unlink(it->second.temporaryPath.c_str());
  unregisterReplacement(it->second.registeredSlot);
  open_.erase(it);
}

namespace {

// Owns the descriptor of a program file while it is looked at.
class OpenedFile {
 public:
  explicit OpenedFile(int fd) : fd_(fd) {}
  ~OpenedFile() { ::close(fd_); }
  OpenedFile(const OpenedFile&) = delete;
  OpenedFile& operator=(const OpenedFile&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

ProgramFile PosixFiles::inspectProgram(std::string_view name) {
  ProgramFile program;
  const std::string path(name);
  // Non-blocking, so that a pipe in the file's place is refused instead of waited on.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    program.error = lastError();
    return program;
  }
  OpenedFile file(fd);
  struct stat status {};
  if (::fstat(file.fd(), &status) != 0) {
    program.error = FileError::AccessDenied;
    return program;
  }
  program.regular = S_ISREG(status.st_mode);
  if (!program.regular) return program;
  ssize_t got = ::read(file.fd(), program.header.data(), program.header.size());
  if (got < 0) {
    program.error = FileError::AccessDenied;
    return program;
  }
  program.headerBytes = static_cast<std::size_t>(got);
  return program;
}

}  // namespace vorpax
