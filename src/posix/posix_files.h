#pragma once
// The files of the console on Linux: replacements are temporary files beside
// their targets, created exclusively with the old file's permissions, made
// durable with fsync and renamed over the target, after which the directory is
// synced too.

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <map>
#include <string>

#include "platform/files.h"

namespace vorpax {

// How bytes reach an open file, as write(2) does. Tests put a failing device in
// its place.
using WriteBytes = std::function<ssize_t(int fd, const void* data, std::size_t size)>;

// Removes the replacements of files named `stem` in the directory that a
// writer now gone left behind (".STEM.PID-HEX.tmp" whose process has ended).
void removeLeftoverReplacements(const std::string& directory, const std::string& stem);

// Removes every replacement still being written, in this process; safe in a
// signal handler. A process that a signal ends calls it so as to leave none.
void removeOpenReplacements();

class PosixFiles final : public Files {
 public:
  PosixFiles();
  ~PosixFiles() override;  // removes every replacement still open
  PosixFiles(const PosixFiles&) = delete;
  PosixFiles& operator=(const PosixFiles&) = delete;

  TargetResult findTarget(std::string_view name) override;
  CreateResult createReplacement(const std::string& target) override;
  WriteResult write(FileHandle handle, const char* data, std::size_t size) override;
  FileError sync(FileHandle handle) override;
  FileError replace(FileHandle handle) override;
  void remove(FileHandle handle) override;
  ProgramFile inspectProgram(std::string_view name) override;

  WriteBytes writeBytes;  // ::write unless a test says otherwise

 private:
  struct Replacement {
    int fd = -1;  // -1 once synced and closed
    std::string temporaryPath;
    std::string targetPath;   // absolute and without links
    int registeredSlot = -1;  // where a signal handler finds it
  };

  std::map<FileHandle, Replacement> open_;
  FileHandle nextHandle_ = 1;
};

}  // namespace vorpax
