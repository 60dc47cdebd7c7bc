#pragma once
// The console font from a file: a PSF font, gzip-compressed as Debian installs
// it (or not compressed at all), read with zlib.

#include <optional>
#include <string>

#include "picture/font.h"

namespace vorpax {

// Debian's 8x8 console font with a Unicode table, and the package installing it.
inline constexpr const char* kConsoleFontPath = "/usr/share/consolefonts/Uni2-VGA8.psf.gz";
inline constexpr const char* kConsoleFontPackage = "console-setup-linux";

// The font file's code-page-437 glyphs; nothing, and the reason in `error`, when
// the file cannot be read or holds no PSF font.
std::optional<CodePageFont> loadCodePageFont(const std::string& path, std::string& error);

// The PSF font in the file, uncompressed.
std::optional<PsfFont> loadPsfFont(const std::string& path, std::string& error);

}  // namespace vorpax
