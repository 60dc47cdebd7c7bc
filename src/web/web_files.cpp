/*
 * Passes file operations to the store in memory and, once a replacement succeeds, sends the
 * finished file to the page. The handle's target name is remembered from creation until the
 * replace or remove that ends it.
 */
#include "web/web_files.h"

namespace vorpax {

TargetResult WebFiles::findTarget(std::string_view name) {
  return memory_.findTarget(name);
}

CreateResult WebFiles::createReplacement(const std::string& target) {
  CreateResult created = memory_.createReplacement(target);
  if (created.error == FileError::None) targets_[created.handle] = target;
  return created;
}

WriteResult WebFiles::write(FileHandle handle, const char* data, std::size_t size) {
  return memory_.write(handle, data, size);
}

FileError WebFiles::sync(FileHandle handle) {
  return memory_.sync(handle);
}

FileError WebFiles::replace(FileHandle handle) {
  const FileError error = memory_.replace(handle);
  const auto target = targets_.find(handle);
  if (target == targets_.end()) return error;
  // Copied first, as the erase destroys the string in the map.
  const std::string name = target->second;
  targets_.erase(target);
  // A failed replace has dropped its target too, and stores nothing on the page.
  if (error != FileError::None) return error;
  const auto file = memory_.contents.find(name);
  if (file != memory_.contents.end()) page_.storeFile(name, file->second);
  return error;
}

void WebFiles::remove(FileHandle handle) {
  targets_.erase(handle);
  memory_.remove(handle);
}

ProgramFile WebFiles::inspectProgram(std::string_view name) {
  return memory_.inspectProgram(name);
}

}  // namespace vorpax
