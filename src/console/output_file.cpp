#include "console/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <string_view>

#include "console/fatal_error.h"

namespace vorpax {

namespace {

// Where an OS error was met: while naming, creating and replacing files, or while
// writing bytes. A full disk means "no room for another directory entry" in the
// first case and "Disk full" in the second.
enum class Stage { Naming, Writing };

struct ErrnoText {
  int code;
  std::string_view naming;
  std::string_view writing;
};

// The one translation of OS errors into the errors the player sees. Errors not
// listed are "Device I/O error", the error of a device that failed otherwise.
constexpr ErrnoText kErrnoTexts[] = {
    // The directory is missing (the current directory was removed), or a
    // symbolic link leads nowhere.
    {ENOENT, error::kPathNotFound, error::kPathNotFound},
    {ENOTDIR, error::kPathNotFound, error::kPathNotFound},
    {ELOOP, error::kPathNotFound, error::kPathNotFound},
    // A name the file system will not take: too long, or characters it refuses.
    {ENAMETOOLONG, error::kBadFileName, error::kBadFileName},
    {EINVAL, error::kBadFileName, error::kDeviceIoError},
    {EILSEQ, error::kBadFileName, error::kDeviceIoError},
    // The file or its directory may not be written: permission bits, an immutable
    // or append-only file, a sticky directory, a directory in the file's place.
    {EACCES, error::kPathFileAccessError, error::kPathFileAccessError},
    {EPERM, error::kPathFileAccessError, error::kPathFileAccessError},
    {EISDIR, error::kPathFileAccessError, error::kPathFileAccessError},
    {EEXIST, error::kPathFileAccessError, error::kPathFileAccessError},  // no free temporary name
    // The file is held by another program: the sharing violation.
    {ETXTBSY, error::kPermissionDenied, error::kPermissionDenied},
    {EBUSY, error::kPermissionDenied, error::kPermissionDenied},
    // The file system is mounted read-only: the write-protected disk.
    {EROFS, error::kPermissionDenied, error::kPermissionDenied},
    // No free file handle in the process or the system.
    {EMFILE, error::kTooManyFiles, error::kTooManyFiles},
    {ENFILE, error::kTooManyFiles, error::kTooManyFiles},
    // No room: for a new file (no free inode or directory entry), or for its bytes.
    // A file size limit stops a write like a full disk.
    {ENOSPC, error::kTooManyFiles, error::kDiskFull},
    {EDQUOT, error::kTooManyFiles, error::kDiskFull},
    {EFBIG, error::kDiskFull, error::kDiskFull},
#ifdef ENOMEDIUM
    {ENOMEDIUM, error::kDiskNotReady, error::kDiskNotReady},  // no disk in the drive
#endif
#ifdef EMEDIUMTYPE
    {EMEDIUMTYPE, error::kDiskMediaError, error::kDiskMediaError},  // unrecognised medium
#endif
    // The device behind the file does not exist (any more).
    {ENXIO, error::kDeviceUnavailable, error::kDeviceUnavailable},
    {ENODEV, error::kDeviceUnavailable, error::kDeviceUnavailable},
    {EIO, error::kDeviceIoError, error::kDeviceIoError},
};

std::string_view errorTextOf(int code, Stage stage) {
  for (const ErrnoText& row : kErrnoTexts) {
    if (row.code == code) return stage == Stage::Naming ? row.naming : row.writing;
  }
  return error::kDeviceIoError;
}

// A plain name in the current directory: no directory or drive part, no
// wildcards, no control codes, not "." or "..".
bool isPlainFileName(const Text& name) {
  if (name == "." || name == "..") return false;
  return std::none_of(name.begin(), name.end(), [](char c) {
    unsigned code = static_cast<unsigned char>(c);
    return code < 32 || code == 127 || c == '*' || c == '?' || c == '/' || c == '\\' || c == ':';
  });
}

Text upperCase(Text name) {
  for (char& c : name) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return name;
}

// The directory of an absolute path.
std::string directoryOf(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseNameOf(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

[[noreturn]] void raiseErrno(int code, Stage stage) {
  raiseFatal(errorTextOf(code, stage));
}

// Closes the file's temporary, removes it and takes the file out of the table;
// the target keeps its old contents.
void discard(OutputFiles& files, std::size_t index) {
  OutputFile& file = files.open[index];
  if (file.handle >= 0) ::close(file.handle);
  ::unlink(file.temporaryPath.c_str());
  files.open.erase(files.open.begin() + static_cast<std::ptrdiff_t>(index));
}

std::size_t indexOf(const OutputFiles& files, int number) {
  auto it = std::find_if(files.open.begin(), files.open.end(),
                         [number](const OutputFile& f) { return f.number == number; });
  return static_cast<std::size_t>(it - files.open.begin());
}

// The file concerned is closed before its error is raised.
[[noreturn]] void failFile(OutputFiles& files, int number, int code, Stage stage) {
  discard(files, indexOf(files, number));
  raiseErrno(code, stage);
}

OutputFile& fileNumbered(OutputFiles& files, int number) {
  std::size_t index = indexOf(files, number);
  if (index == files.open.size()) raiseFatal(error::kBadFileNameOrNumber);
  return files.open[index];
}

// What openOutput learns of the target before it creates the temporary.
struct Target {
  std::string path;  // the file to replace, as an absolute path without links
  bool exists = false;
  struct stat status {};
};

std::string resolvedPath(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) raiseErrno(errno, Stage::Naming);
  std::string text = resolved;
  std::free(resolved);
  return text;
}

// Raises the error of a target that may not be replaced; the checks a direct
// open for writing would make, plus those of the rename closeAll does. The
// absolute path tells two names of one file apart from two files, and keeps the
// file where it was opened whatever the current directory becomes.
Target inspectTarget(const Text& path) {
  Target target;
  struct stat link {};
  if (::lstat(path.c_str(), &link) != 0) {
    if (errno != ENOENT) raiseErrno(errno, Stage::Naming);
    std::string directory = resolvedPath(".");
    target.path = (directory == "/" ? "" : directory) + "/" + path;  // a new file
    return target;
  }
  // A link stays a link: the file it leads to is the one replaced.
  target.path = resolvedPath(path);
  if (::stat(target.path.c_str(), &target.status) != 0) raiseErrno(errno, Stage::Naming);
  target.exists = true;
  // A directory, or a device or pipe, is not a text file that can be replaced.
  if (!S_ISREG(target.status.st_mode)) raiseFatal(error::kPathFileAccessError);
  if (::faccessat(AT_FDCWD, target.path.c_str(), W_OK, AT_EACCESS) != 0) {
    raiseErrno(errno, Stage::Naming);
  }
  // In a sticky directory only the owner of the file or of the directory may
  // replace the file.
  struct stat directory {};
  uid_t self = ::geteuid();
  if (::stat(directoryOf(target.path).c_str(), &directory) == 0 &&
      (directory.st_mode & S_ISVTX) != 0 && self != 0 && target.status.st_uid != self &&
      directory.st_uid != self) {
    raiseFatal(error::kPathFileAccessError);
  }
  return target;
}

std::string uniqueSuffix() {
  static std::mt19937_64 generator{std::random_device{}() ^
                                   (static_cast<std::uint64_t>(::getpid()) << 32)};
  char text[24];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(generator()));
  return text;
}

// Creates the temporary beside the target, with the old file's permission bits
// (and owner, where allowed) or, for a new file, those of any new file.
void createTemporary(OutputFile& file, const Target& target) {
  constexpr mode_t kNewFileMode = 0666;  // narrowed by the umask
  mode_t mode = target.exists ? (target.status.st_mode & 0777) : kNewFileMode;
  // Bounded so that a long target name still leaves room for the suffix.
  std::string stem = baseNameOf(target.path).substr(0, 64);
  std::string directory = directoryOf(target.path);
  for (int attempt = 0; attempt < 100; ++attempt) {
    file.temporaryPath = directory + "/." + stem + "." + uniqueSuffix() + ".tmp";
    file.handle = ::open(file.temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (file.handle >= 0 || errno != EEXIST) break;
  }
  if (file.handle < 0) raiseErrno(errno, Stage::Naming);
  if (!target.exists) return;
  if (target.status.st_uid != ::geteuid() || target.status.st_gid != ::getegid()) {
    // Only a privileged program may give the file away; others keep their own.
    [[maybe_unused]] int ignored =
        ::fchown(file.handle, target.status.st_uid, target.status.st_gid);
  }
  if (::fchmod(file.handle, mode) != 0) {
    int code = errno;
    ::close(file.handle);
    ::unlink(file.temporaryPath.c_str());
    raiseErrno(code, Stage::Naming);
  }
}

void writeOut(OutputFiles& files, OutputFile& file, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t written = files.writeBytes(file.handle, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      failFile(files, file.number, errno, Stage::Writing);
    }
    // Fewer bytes than asked and no way on: the disk is full.
    if (written == 0) failFile(files, file.number, ENOSPC, Stage::Writing);
    std::size_t done = std::min(static_cast<std::size_t>(written), size);
    data += done;
    size -= done;
  }
}

void writeOutBuffer(OutputFiles& files, OutputFile& file) {
  writeOut(files, file, file.buffer.data(), file.buffer.size());
  file.buffer.clear();
}

void countColumns(OutputFile& file, const Text& bytes) {
  for (char c : bytes) {
    unsigned code = static_cast<unsigned char>(c);
    if (code == 13) {
      file.column = 0;
    } else if (code >= 32) {
      ++file.column;
    }
  }
}

void append(OutputFiles& files, OutputFile& file, const Text& bytes) {
  countColumns(file, bytes);
  if (bytes.size() > kOutputBufferSize) {
    writeOutBuffer(files, file);
    writeOut(files, file, bytes.data(), bytes.size());
    return;
  }
  std::size_t taken = 0;
  while (taken < bytes.size()) {
    std::size_t room = kOutputBufferSize - file.buffer.size();
    std::size_t part = std::min(room, bytes.size() - taken);
    file.buffer.append(bytes, taken, part);
    taken += part;
    if (file.buffer.size() == kOutputBufferSize) writeOutBuffer(files, file);
  }
}

constexpr std::size_t kZoneWidth = 14;

void appendEnding(OutputFiles& files, OutputFile& file, PrintEnd ending) {
  switch (ending) {
    case PrintEnd::NewLine:
      append(files, file, "\r\n");
      break;
    case PrintEnd::Stay:
      break;
    case PrintEnd::NextZone:
      append(files, file, Text(kZoneWidth - file.column % kZoneWidth, ' '));
      break;
  }
}

// Makes the written bytes durable and puts them in the target's place in one step.
void commit(OutputFiles& files, OutputFile& file) {
  writeOutBuffer(files, file);
  if (::fsync(file.handle) != 0) failFile(files, file.number, errno, Stage::Writing);
  int closed = ::close(file.handle);
  file.handle = -1;  // closed even when close reports an error
  if (closed != 0) failFile(files, file.number, errno, Stage::Writing);
  if (::rename(file.temporaryPath.c_str(), file.targetPath.c_str()) != 0) {
    failFile(files, file.number, errno, Stage::Naming);
  }
  file.emptyingPending = false;
  // The rename has taken effect; making the directory entry durable is a best
  // effort that cannot undo it, so its failure is not an error of the file.
  int directory = ::open(directoryOf(file.targetPath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory >= 0) {
    ::fsync(directory);
    ::close(directory);
  }
  files.open.erase(files.open.begin() + static_cast<std::ptrdiff_t>(indexOf(files, file.number)));
}

}  // namespace

OutputFiles::OutputFiles() : writeBytes(::write) {}

OutputFiles::~OutputFiles() {
  while (!open.empty())
    discard(*this, open.size() - 1);
}

void openOutput(OutputFiles& files, const Text& name, int number) {
  if (number < 1 || number > kMaxFileNumber || name.empty()) {
    raiseFatal(error::kBadFileNameOrNumber);
  }
  if (!isPlainFileName(name)) raiseFatal(error::kBadFileName);
  Text path = upperCase(name);
  for (const OutputFile& file : files.open) {
    if (file.number == number || file.path == path) raiseFatal(error::kFileAlreadyOpen);
  }
  Target target = inspectTarget(path);
  // Two names that lead to one file by a symbolic link are one path.
  for (const OutputFile& file : files.open) {
    if (file.targetPath == target.path) raiseFatal(error::kFileAlreadyOpen);
  }
  OutputFile file;
  file.number = number;
  file.path = path;
  file.targetPath = target.path;
  file.buffer.reserve(kOutputBufferSize);
  createTemporary(file, target);
  files.open.push_back(std::move(file));
}

void writeText(OutputFiles& files, int number, const Text& text, PrintEnd ending) {
  OutputFile& file = fileNumbered(files, number);
  append(files, file, text);
  appendEnding(files, file, ending);
}

void writeNumber(OutputFiles& files, int number, Single value, PrintEnd ending) {
  OutputFile& file = fileNumbered(files, number);
  append(files, file, formatNumber(value) + " ");
  appendEnding(files, file, ending);
}

void closeAll(OutputFiles& files) {
  // Every file is tried; the first failure is raised once all are done.
  std::optional<FatalError> firstFailure;
  while (!files.open.empty()) {
    try {
      commit(files, files.open.front());
    } catch (const FatalError& failure) {
      if (!firstFailure) firstFailure = failure;
    }
  }
  if (firstFailure) throw *firstFailure;
}

}  // namespace vorpax
