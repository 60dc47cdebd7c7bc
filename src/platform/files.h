#pragma once
// The files the console writes, and the program file it checks before a
// hand-over, as the platform keeps them. A file is written to a replacement
// beside its target and put in the target's place in one step, so the target
// holds either its old contents or exactly the new bytes.
//
// Every operation reports an error kind rather than raising; the console turns
// the kind into the error the player sees, which depends on the stage (a file
// system without room fails a new name as "Too many files" but a write as
// "Disk full").

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vorpax {

enum class FileError : std::uint8_t {
  None,
  NotFound,      // a directory on the way is missing, or a link leads nowhere
  NameTooLong,   // longer than the file system takes
  NameRefused,   // characters the file system will not take
  AccessDenied,  // permissions, an immutable file, a directory or device in its place
  InUse,         // held by another program
  ReadOnly,      // the file system is mounted read-only: a write-protected disk
  TooManyOpen,   // no free file handle
  NoSpace,       // no room for a new name or for the bytes
  TooLarge,      // beyond the largest file allowed
  NoMedium,      // no disk in the drive
  WrongMedium,   // a medium the system cannot read
  NoDevice,      // the device behind the file does not exist (any more)
  DeviceFailed,  // the device failed otherwise
};

using FileHandle = int;
inline constexpr FileHandle kNoFile = -1;

struct TargetResult {
  FileError error = FileError::None;
  // The file a replacement would take the place of, named so that two names of
  // one file (a link) give the same target, wherever the current directory is
  // by the time it is replaced.
  std::string target;
};

struct CreateResult {
  FileError error = FileError::None;
  FileHandle handle = kNoFile;
};

struct WriteResult {
  FileError error = FileError::None;
  std::size_t written = 0;  // 0 without an error: no progress, the disk is full
};

// What a loader would see of a program file.
struct ProgramFile {
  FileError error = FileError::None;  // it could not be opened for reading
  bool regular = false;               // a plain file, not a directory or device
  std::array<char, 2> header{};
  std::size_t headerBytes = 0;  // how many of the first two bytes there are
};

class Files {
 public:
  virtual ~Files() = default;
  // The target for a plain name in the current directory, checked as a direct
  // open for writing and the later replacement would check it.
  virtual TargetResult findTarget(std::string_view name) = 0;
  // Creates an empty replacement for the target, with the old file's permissions.
  virtual CreateResult createReplacement(const std::string& target) = 0;
  virtual WriteResult write(FileHandle handle, const char* data, std::size_t size) = 0;
  // Makes the bytes written durable and closes the replacement for writing.
  virtual FileError sync(FileHandle handle) = 0;
  // Puts the synced replacement in its target's place; the handle is done with.
  virtual FileError replace(FileHandle handle) = 0;
  // Discards a replacement that will not be used; the target keeps its contents.
  virtual void remove(FileHandle handle) = 0;

  // Looks at the program file at the name (in the current directory).
  virtual ProgramFile inspectProgram(std::string_view name) = 0;
};

}  // namespace vorpax
