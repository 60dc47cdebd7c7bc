/*
 * Keeps a whole directory of files in a map. A replacement gets a fresh handle and gathers its
 * bytes apart from `contents`, where its target stays as it was until replace moves them in, or
 * remove drops them. Either one ends the handle.
 */
#include "headless/memory_files.h"

#include <algorithm>

namespace vorpax {

TargetResult MemoryFiles::findTarget(std::string_view name) {
  return {FileError::None, std::string(name)};
}

CreateResult MemoryFiles::createReplacement(const std::string& target) {
  const FileHandle handle = nextHandle_++;
  open_.emplace(handle, Replacement{target, {}});
  return {FileError::None, handle};
}

WriteResult MemoryFiles::write(FileHandle handle, const char* data, std::size_t size) {
  open_.at(handle).bytes.append(data, size);
  return {FileError::None, size};
}

FileError MemoryFiles::sync(FileHandle) {
  return FileError::None;
}

FileError MemoryFiles::replace(FileHandle handle) {
  // The handle must still be open, neither replaced nor removed before.
  auto it = open_.find(handle);
  // Copied, since the entry that owns the name is erased before `replaced` is told.
  const std::string target = it->second.target;
  contents[target] = std::move(it->second.bytes);
  open_.erase(it);
  if (replaced) replaced(target, contents[target]);
  return FileError::None;
}

void MemoryFiles::remove(FileHandle handle) {
  open_.erase(handle);
}

ProgramFile MemoryFiles::inspectProgram(std::string_view name) {
  if (programs != nullptr) return programs->inspectProgram(name);
  ProgramFile program;
  auto it = contents.find(name);
  if (it == contents.end()) {
    program.error = FileError::NotFound;
    return program;
  }
  program.regular = true;
  // Only as much as the file has: an empty one gives 0 header bytes.
  program.headerBytes = std::min<std::size_t>(it->second.size(), program.header.size());
  it->second.copy(program.header.data(), program.headerBytes);
  return program;
}

}  // namespace vorpax
