#pragma once
// The files of the web page: kept in the worker's memory, as a browser has no
// directory for the program, and each file the program puts in place is sent
// whole to the page, which keeps it in the browser's storage. No program file
// exists, so a hand-over finds none.

#include <map>
#include <string>

#include "headless/memory_files.h"
#include "platform/files.h"
#include "web/web_page.h"

namespace vorpax {

class WebFiles final : public Files {
 public:
  explicit WebFiles(WebPage& page) : page_(page) {}

  TargetResult findTarget(std::string_view name) override;
  CreateResult createReplacement(const std::string& target) override;
  WriteResult write(FileHandle handle, const char* data, std::size_t size) override;
  FileError sync(FileHandle handle) override;
  FileError replace(FileHandle handle) override;
  void remove(FileHandle handle) override;
  ProgramFile inspectProgram(std::string_view name) override;

  const MemoryFiles& memory() const { return memory_; }

 private:
  WebPage& page_;
  MemoryFiles memory_;
  std::map<FileHandle, std::string> targets_;  // of the replacements being written
};

}  // namespace vorpax
