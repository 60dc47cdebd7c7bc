#pragma once
// The files of the web page: kept in the worker's memory, as a browser has no
// directory for the program, and each file the program puts in place is sent
// whole to the page, which keeps it in the browser's storage. No program file
// exists, so a hand-over finds none.

#include "headless/memory_files.h"
#include "web/web_page.h"

namespace vorpax {

inline void keepFilesOnPage(MemoryFiles& files, WebPage& page) {
  files.replaced = [&page](const std::string& name, const std::string& bytes) {
    page.storeFile(name, bytes);
  };
}

}  // namespace vorpax
