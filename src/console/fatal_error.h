#pragma once
// Fatal errors. A failing operation raises its error, named by the message text
// the player sees, and never returns. Program control catches it at the top of
// the run, reports it and ends the program.

#include <cstdint>
#include <string>
#include <string_view>
#include <version>

#if defined(__cpp_lib_source_location)
#include <source_location>
#endif

namespace vorpax {

// The file name is relative to the source folder (the build maps the folder
// away), and only its base name counts, so the location is the same whatever
// folder the program was built in.
#if defined(__cpp_lib_source_location)
using SourceLocation = std::source_location;
#else
// Where the standard library has no std::source_location (libstdc++ 12 under
// clang 14, the fuzzing build): the same from the compiler's builtins, which
// also name the caller when used in a default argument.
struct SourceLocation {
  static constexpr SourceLocation current(const char* callerFile = __builtin_FILE(),
                                          unsigned callerLine = __builtin_LINE()) noexcept {
    return {callerFile, callerLine};
  }
  constexpr const char* file_name() const noexcept { return file; }
  constexpr unsigned line() const noexcept { return lineNumber; }
  const char* file = "";
  unsigned lineNumber = 0;
};
#endif

namespace error {
inline constexpr std::string_view kIllegalFunctionCall = "Illegal function call";
inline constexpr std::string_view kOverflow = "Overflow";
inline constexpr std::string_view kTypeMismatch = "Type mismatch";
inline constexpr std::string_view kBadFileNameOrNumber = "Bad file name or number";
inline constexpr std::string_view kBadFileName = "Bad file name";
inline constexpr std::string_view kFileAlreadyOpen = "File already open";
inline constexpr std::string_view kPathNotFound = "Path not found";
inline constexpr std::string_view kPathFileAccessError = "Path/File access error";
inline constexpr std::string_view kPermissionDenied = "Permission denied";
inline constexpr std::string_view kTooManyFiles = "Too many files";
inline constexpr std::string_view kDiskFull = "Disk full";
inline constexpr std::string_view kDiskNotReady = "Disk not ready";
inline constexpr std::string_view kDiskMediaError = "Disk-media error";
inline constexpr std::string_view kDeviceFault = "Device fault";
inline constexpr std::string_view kDeviceUnavailable = "Device unavailable";
inline constexpr std::string_view kDeviceIoError = "Device I/O error";
inline constexpr std::string_view kFileNotFound = "File not found";
inline constexpr std::string_view kBadFileMode = "Bad file mode";
}  // namespace error

struct FatalError {
  std::string text;
  // Identifies the failing step: a 16-bit "segment" naming the source file and a
  // 16-bit "offset", its line. Printed as XXXX:XXXX.
  std::uint16_t segment = 0;
  std::uint16_t offset = 0;
};

[[noreturn]] void raiseFatal(std::string_view text,
                             SourceLocation where = SourceLocation::current());

// The location as the report prints it: four hexadecimal digits, a colon, four more.
std::string formatLocation(const FatalError& error);

}  // namespace vorpax
