#pragma once
// Helpers for tests that change what only a process of their own may change:
// file limits, signal settings, mounts, file flags.

#include <functional>
#include <string>

namespace vorpax::support {

// Runs body in a forked child and returns what it returned ("child threw" when
// it threw, " (child died)" appended when the child did not exit normally).
// Limits, signal settings, mounts and namespaces of the child die with it.
std::string inChild(const std::function<std::string()>& body);

// Sets or clears the file's immutable flag (which even root cannot write through).
bool setImmutable(const std::string& path, bool on);

}  // namespace vorpax::support
