#pragma once
// The window's settings a player changes with its keys and finds again at the
// next start: the scale mode and the speaker's level. One small text file in
// the user's configuration directory ($XDG_CONFIG_HOME/vorpax/window.conf,
// else ~/.config/vorpax/window.conf), lines of "name=value". Only the window
// frontend reads and writes it.

#include <optional>
#include <string>
#include <string_view>

#include "picture/picture_scale.h"

namespace vorpax {

inline constexpr int kVolumeSteps = 10;  // levels 0 (silent) to 10 (full)

struct WindowSettings {
  ScaleMode scale = ScaleMode::Fit;
  int volume = kVolumeSteps;
  bool muted = false;
  friend bool operator==(const WindowSettings&, const WindowSettings&) = default;
};

// The file's path from $XDG_CONFIG_HOME (used when it is an absolute path)
// or else $HOME; nothing when neither gives one.
std::optional<std::string> windowSettingsPath(const char* xdgConfigHome, const char* home);
// ... from this process's environment.
std::optional<std::string> windowSettingsPath();

// The settings the text holds: each line "name=value"; a value that is missing
// or not understood leaves that setting at its default, and unknown names are
// passed over.
WindowSettings parseWindowSettings(std::string_view text);
std::string windowSettingsText(const WindowSettings& settings);

// The file's settings; the defaults when it is missing, unreadable or too large.
WindowSettings loadWindowSettings(const std::string& path);
// Writes the file whole (its directory made when missing) under a temporary
// name and renames it over the old one, so that a reader sees the old file or
// the new one, never a part. False, with the reason in `cause`, on failure.
bool saveWindowSettings(const std::string& path, const WindowSettings& settings,
                        std::string& cause);

}  // namespace vorpax
