#pragma once
// Files kept in memory, for tests, fuzzing and the web page: a current directory of named
// files, replacements that take their target's place on replace, and program
// files that can be inspected. Nothing reaches the disk, so a whole game runs
// at the speed of the game.

#include <functional>
#include <map>
#include <string>

#include "platform/files.h"

namespace vorpax {

class MemoryFiles final : public Files {
 public:
  TargetResult findTarget(std::string_view name) override;
  CreateResult createReplacement(const std::string& target) override;
  WriteResult write(FileHandle handle, const char* data, std::size_t size) override;
  FileError sync(FileHandle handle) override;
  FileError replace(FileHandle handle) override;
  void remove(FileHandle handle) override;
  ProgramFile inspectProgram(std::string_view name) override;

  // The files of the directory by name, and the replacements still being written.
  std::map<std::string, std::string, std::less<>> contents;
  // Where the program files are looked at instead of among `contents`, when set:
  // a live replay writes to memory but finds MENU.EXE where it is.
  Files* programs = nullptr;
  // Told each file put in place, whole, when set: the web page keeps it in the
  // browser's storage.
  std::function<void(const std::string& name, const std::string& bytes)> replaced;
  std::size_t openReplacements() const { return open_.size(); }

 private:
  struct Replacement {
    std::string target;
    std::string bytes;
  };
  std::map<FileHandle, Replacement> open_;
  FileHandle nextHandle_ = 1;
};

}  // namespace vorpax
