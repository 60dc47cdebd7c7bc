/*
 * Loads a console font from disk: inflates the file into memory, parses it and, for
 * loadCodePageFont(), maps it to code page 437, passing the first failure up with the path in
 * front.
 */
#include "picture/font_file.h"

#include <zlib.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

namespace vorpax {
namespace {

// A font is a few kilobytes; anything far larger is no console font.
constexpr std::size_t kLargestFont = 4 << 20;

// gzread reads plain files as they are, so an uncompressed font works too.
std::optional<std::vector<std::uint8_t>> readInflated(const std::string& path, std::string& error) {
  gzFile file = gzopen(path.c_str(), "rb");
  if (file == nullptr) {
    // A failure that leaves errno at 0 is reported as lack of memory.
    error = path + ": " + std::strerror(errno != 0 ? errno : ENOMEM);
    return std::nullopt;
  }
  std::vector<std::uint8_t> bytes;
  std::array<std::uint8_t, 16384> buffer;
  for (;;) {
    const int n = gzread(file, buffer.data(), static_cast<unsigned>(buffer.size()));
    if (n < 0) {
      int code = 0;
      const char* message = gzerror(file, &code);
      // The message belongs to the gzFile, so it is copied into `error` before gzclose() frees it.
      // For Z_ERRNO the reason is in errno instead.
      error = path + ": " + (code == Z_ERRNO ? std::strerror(errno) : message);
      gzclose(file);
      return std::nullopt;
    }
    if (n == 0) break;
    bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + n);
    // Measures the inflated bytes after each chunk, so a small file that inflates hugely is
    // stopped at most one buffer past the limit.
    if (bytes.size() > kLargestFont) {
      gzclose(file);
      error = path + ": too large for a console font";
      return std::nullopt;
    }
  }
  gzclose(file);
  return bytes;
}

}  // namespace

std::optional<PsfFont> loadPsfFont(const std::string& path, std::string& error) {
  std::optional<std::vector<std::uint8_t>> bytes = readInflated(path, error);
  if (!bytes) return std::nullopt;
  std::optional<PsfFont> font = parsePsf(*bytes, error);
  if (!font) error = path + ": " + error;
  return font;
}

std::optional<CodePageFont> loadCodePageFont(const std::string& path, std::string& error) {
  std::optional<PsfFont> font = loadPsfFont(path, error);
  if (!font) return std::nullopt;
  // codePageFont() would accept another size but take no glyph from it, leaving most codes blank,
  // so the size is refused here.
  if (font->width != kGlyphSize || font->height != kGlyphSize) {
    error = path + ": not an 8x8 font";
    return std::nullopt;
  }
  return codePageFont(*font);
}

}  // namespace vorpax
