#pragma once
// The 8x8 font of the text screen: one glyph for each code-page-437 code, taken
// from a console font (PSF) through its Unicode table, and the glyphs the
// console fonts lack drawn here.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace vorpax {

inline constexpr int kGlyphSize = 8;  // 8 pixels wide, 8 rows high

// Rows top to bottom; the top bit of a row is its leftmost pixel.
using Glyph = std::array<std::uint8_t, kGlyphSize>;

struct CodePageFont {
  std::array<Glyph, 256> glyphs{};
};

// A console font as its file holds it (PSF1 or PSF2).
struct PsfFont {
  int width = 8;
  int height = 0;
  int glyphCount = 0;
  int bytesPerGlyph = 0;
  std::vector<std::uint8_t> bitmaps;  // glyphCount * bytesPerGlyph
  // Every code point of the Unicode table and the glyph it names (the first one
  // when several do); sequences are left out.
  std::unordered_map<char32_t, int> glyphOf;
};

// Reads an uncompressed PSF1 or PSF2 font; nothing (and the reason in `error`)
// when the bytes are no such font or are cut short.
std::optional<PsfFont> parsePsf(std::span<const std::uint8_t> bytes, std::string& error);

// The glyph the project draws for a code: for the codes the 8x8 console fonts
// lack, 16 and 17 (the triangles), 158 (peseta), 169 (reversed not), 236
// (infinity), 239 (intersection), 240 (identical to); and for the 29 box
// drawings with double lines, which they show with single lines.
std::optional<Glyph> ownGlyph(std::uint8_t code);

// Each code's glyph: the font's glyph for the code's character (cp437.h) when
// the font is 8x8 and has one, else the project's own, else a blank. A glyph
// the font gives to two codes (a single line standing in for a double one)
// stays with the code the project has no glyph of its own for.
// `missing`, when given, lists the codes that were not in the font at all.
CodePageFont codePageFont(const PsfFont& font, std::vector<std::uint8_t>* missing = nullptr);

}  // namespace vorpax
