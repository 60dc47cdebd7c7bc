#pragma once
// Who runs what a normal user must run (the database server, the score
// server): the test's own user, or "nobody" when the tests run as root, as CI
// may run them.

#include <unistd.h>

#include <filesystem>
#include <string>

namespace vorpax::support {

inline bool runAsRoot() {
  return ::geteuid() == 0;
}

// The user's name as the databases and --user take it.
inline std::string unprivilegedUser() {
  return runAsRoot() ? "nobody" : "";
}

// A command line prefix that runs the rest as the normal user.
inline std::string asUnprivileged() {
  return runAsRoot() ? "runuser -u nobody -- " : "";
}

// Gives the normal user a folder the test made (under root).
void handToUnprivileged(const std::filesystem::path& path);

}  // namespace vorpax::support
