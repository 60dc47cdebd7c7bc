#pragma once
// The glyphs of the PC's character set (code page 437) in Unicode, shared by
// everything that shows screen cells outside the PC: the terminal renderer and
// the text dumps of the headless runs.

#include <cstdint>
#include <string_view>

namespace vorpax {

// The glyph of a code as UTF-8 (1 to 3 bytes). Code 0 is a space, 1..31 and 127
// are the PC's pictures, never controls; 255 is a no-break space.
std::string_view cp437Utf8(std::uint8_t code);

// The same glyph as a Unicode code point.
char32_t cp437CodePoint(std::uint8_t code);

// Whether the glyph is blank (codes 0, 32 and 255): it shows its background
// alone, whatever its foreground and blink.
constexpr bool isBlankGlyph(std::uint8_t code) {
  return code == 0 || code == 32 || code == 255;
}

}  // namespace vorpax
