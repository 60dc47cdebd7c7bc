/*
 * Turns the window's settings into lines of text and back, and finds, reads and replaces the file
 * that holds them. Loading starts from the defaults and lets each understood line override one of
 * them. Saving writes a complete new file beside the old one and then renames it. One table of
 * mode names serves both directions, so a scale that is written can be read again.
 */
#include "window/window_settings.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "posix/whole_file.h"

namespace vorpax {

namespace {

constexpr std::size_t kFileLimit = 4096;

struct ModeName {
  ScaleMode mode;
  std::string_view name;
};
// A mode without an entry here is written under the first entry's name and so comes back as Fit.
constexpr ModeName kModeNames[] = {
    {ScaleMode::Fit, "fit"}, {ScaleMode::Whole, "whole"}, {ScaleMode::Scanlines, "scanlines"}};

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
    s.remove_prefix(1);
  // The '\r' goes too, so a file with CRLF line ends reads the same: "1\r" becomes "1".
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
    s.remove_suffix(1);
  }
  return s;
}

std::optional<int> wholeNumber(std::string_view s, int low, int high) {
  int value = 0;
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
  // from_chars stops at the first character that is no digit, so the end is checked as well: with
  // the range 0 to 10, "10" gives 10, while "5x", "11" and an empty text give nothing.
  if (error != std::errc{} || end != s.data() + s.size() || value < low || value > high) {
    return std::nullopt;
  }
  return value;
}

// Splits at the first '=' and trims both sides, so "volume = 7" sets 7. When a name comes twice,
// the later valid line wins.
void applyLine(WindowSettings& settings, std::string_view line) {
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return;
  const std::string_view name = trimmed(line.substr(0, equals));
  const std::string_view value = trimmed(line.substr(equals + 1));
  if (name == "scale") {
    for (const ModeName& entry : kModeNames) {
      if (entry.name == value) settings.scale = entry.mode;
    }
  } else if (name == "volume") {
    if (auto level = wholeNumber(value, 0, kVolumeSteps)) settings.volume = *level;
  } else if (name == "muted") {
    if (auto flag = wholeNumber(value, 0, 1)) settings.muted = *flag == 1;
  }
}

std::string_view modeName(ScaleMode mode) {
  for (const ModeName& entry : kModeNames) {
    if (entry.mode == mode) return entry.name;
  }
  return kModeNames[0].name;
}

}  // namespace

std::optional<std::string> windowSettingsPath(const char* xdgConfigHome, const char* home) {
  std::filesystem::path base;
  if (xdgConfigHome != nullptr && xdgConfigHome[0] == '/') {
    base = xdgConfigHome;
  } else if (home != nullptr && home[0] != '\0') {
    base = std::filesystem::path(home) / ".config";
  } else {
    return std::nullopt;
  }
  return (base / "vorpax" / "window.conf").string();
}

std::optional<std::string> windowSettingsPath() {
  return windowSettingsPath(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
}

WindowSettings parseWindowSettings(std::string_view text) {
  WindowSettings settings;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    applyLine(settings, text.substr(0, end));
    // Without a last newline, substr has already taken the rest. Going on would add 1 to npos,
    // which wraps to 0, and the loop would never end.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return settings;
}

std::string windowSettingsText(const WindowSettings& settings) {
  return "scale=" + std::string(modeName(settings.scale)) +
         "\nvolume=" + std::to_string(settings.volume) + "\nmuted=" + (settings.muted ? "1" : "0") +
         "\n";
}

WindowSettings loadWindowSettings(const std::string& path) {
  const WholeFile file = readWholeFile(path, kFileLimit);
  if (file.fault != WholeFile::Fault::None) return WindowSettings{};
  return parseWindowSettings(file.bytes);
}

bool saveWindowSettings(const std::string& path, const WindowSettings& settings,
                        std::string& cause) {
  const std::filesystem::path target(path);
  std::error_code error;
  if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), error);
  if (error) {
    cause = error.message();
    return false;
  }
  // The same directory keeps the rename within one file system, and the process id keeps two
  // running windows from writing the same temporary file.
  const std::string temporary = path + ".tmp-" + std::to_string(::getpid());
  if (!writeWholeFile(temporary, windowSettingsText(settings), cause)) return false;
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    // errno is read before the remove, which may overwrite it.
    cause = std::error_code(errno, std::generic_category()).message();
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace vorpax
