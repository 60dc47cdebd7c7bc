#pragma once
// Pictures as PNG files (libpng): 8-bit RGB, one file a picture.

#include <optional>
#include <string>

#include "picture/picture.h"

namespace vorpax {

// Writes the picture as a PNG to the open file descriptor (left open); false,
// and the reason in `error`, when libpng or the file fails.
bool writePng(int fd, const Picture& picture, std::string& error);

// Writes the picture to the first name PREFIX-0001.png, PREFIX-0002.png, ...
// in the directory that does not exist yet: written whole under a temporary
// name, then linked to the free name, so that no file is ever overwritten and
// none is seen half written. Returns the path; nothing (and the reason) on
// failure, when no file is left behind.
std::optional<std::string> saveNumberedPng(const Picture& picture, const std::string& directory,
                                           const std::string& prefix, std::string& error);

}  // namespace vorpax
