#include "posix/posix_system.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <new>

extern char** environ;

namespace vorpax {

StartFailure PosixSystem::startProgram(const std::string& path,
                                       const std::vector<std::string>& args) {
  std::vector<char*> argv;
  try {
    for (const std::string& arg : args)
      argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
  } catch (const std::bad_alloc&) {
    return StartFailure::NoMemoryToPrepare;
  }
  std::fflush(nullptr);  // anything buffered would be lost with this process
  ::execve(path.c_str(), argv.data(), environ);
  switch (errno) {
    case ENOMEM:
    case E2BIG:
      return StartFailure::NoMemory;
    case EFAULT:
      return StartFailure::BadEnvironment;
    default:  // not executable, not a format the system loads, busy, links looping
      return StartFailure::BadFormat;
  }
}

void PosixSystem::reportError(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace vorpax
