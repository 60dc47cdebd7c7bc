#include "picture/font.h"

#include <algorithm>

#include "pc/cp437.h"

namespace vorpax {
namespace {

constexpr std::uint8_t kPsf1Magic0 = 0x36;
constexpr std::uint8_t kPsf1Magic1 = 0x04;
constexpr std::uint8_t kPsf1Has512 = 0x01;
constexpr std::uint8_t kPsf1HasTable = 0x02;
constexpr std::uint8_t kPsf1HasSequences = 0x04;
constexpr std::uint16_t kPsf1Sequence = 0xFFFE;
constexpr std::uint16_t kPsf1End = 0xFFFF;

constexpr std::array<std::uint8_t, 4> kPsf2Magic = {0x72, 0xB5, 0x4A, 0x86};
constexpr std::uint32_t kPsf2HasTable = 0x01;
constexpr std::uint8_t kPsf2Sequence = 0xFE;
constexpr std::uint8_t kPsf2End = 0xFF;

std::uint32_t little32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
         static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

void noteGlyph(PsfFont& font, char32_t codePoint, int glyph) {
  font.glyphOf.emplace(codePoint, glyph);  // the first glyph naming it stays
}

std::optional<PsfFont> parsePsf1(std::span<const std::uint8_t> bytes, std::string& error) {
  if (bytes.size() < 4) {
    error = "the font's header is cut short";
    return std::nullopt;
  }
  PsfFont font;
  const std::uint8_t mode = bytes[2];
  font.height = bytes[3];
  font.width = 8;
  font.glyphCount = (mode & kPsf1Has512) != 0 ? 512 : 256;
  font.bytesPerGlyph = font.height;
  const std::size_t bitmapBytes = static_cast<std::size_t>(font.glyphCount) * font.height;
  if (font.height == 0 || bytes.size() < 4 + bitmapBytes) {
    error = "the font's glyphs are cut short";
    return std::nullopt;
  }
  font.bitmaps.assign(bytes.begin() + 4, bytes.begin() + 4 + static_cast<std::ptrdiff_t>(bitmapBytes));
  if ((mode & (kPsf1HasTable | kPsf1HasSequences)) == 0) return font;
  std::size_t at = 4 + bitmapBytes;
  for (int glyph = 0; glyph < font.glyphCount; ++glyph) {
    bool inSequence = false;
    for (;;) {
      if (at + 2 > bytes.size()) {
        error = "the font's Unicode table is cut short";
        return std::nullopt;
      }
      const auto value = static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
      at += 2;
      if (value == kPsf1End) break;
      if (value == kPsf1Sequence) {
        inSequence = true;
      } else if (!inSequence) {
        noteGlyph(font, value, glyph);
      }
    }
  }
  return font;
}

// One UTF-8 character at bytes[at]; advances `at`. Nothing when malformed.
std::optional<char32_t> takeUtf8(std::span<const std::uint8_t> bytes, std::size_t& at) {
  const std::uint8_t lead = bytes[at];
  int length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3
                                : (lead & 0xF8) == 0xF0 ? 4 : 0;
  if (length == 0 || at + static_cast<std::size_t>(length) > bytes.size()) return std::nullopt;
  char32_t value = length == 1 ? lead : lead & (0x7F >> length);
  for (int i = 1; i < length; ++i) {
    const std::uint8_t next = bytes[at + static_cast<std::size_t>(i)];
    if ((next & 0xC0) != 0x80) return std::nullopt;
    value = value << 6 | (next & 0x3F);
  }
  at += static_cast<std::size_t>(length);
  return value;
}

std::optional<PsfFont> parsePsf2(std::span<const std::uint8_t> bytes, std::string& error) {
  if (bytes.size() < 32) {
    error = "the font's header is cut short";
    return std::nullopt;
  }
  const std::uint32_t headerSize = little32(bytes, 8);
  const std::uint32_t flags = little32(bytes, 12);
  const std::uint32_t count = little32(bytes, 16);
  const std::uint32_t glyphBytes = little32(bytes, 20);
  const std::uint32_t height = little32(bytes, 24);
  const std::uint32_t width = little32(bytes, 28);
  if (count == 0 || count > 65536 || height == 0 || height > 64 || width == 0 || width > 64 ||
      glyphBytes != height * ((width + 7) / 8) || headerSize < 32) {
    error = "the font's header makes no sense";
    return std::nullopt;
  }
  const std::uint64_t bitmapBytes = static_cast<std::uint64_t>(count) * glyphBytes;
  if (bytes.size() < headerSize + bitmapBytes) {
    error = "the font's glyphs are cut short";
    return std::nullopt;
  }
  PsfFont font;
  font.width = static_cast<int>(width);
  font.height = static_cast<int>(height);
  font.glyphCount = static_cast<int>(count);
  font.bytesPerGlyph = static_cast<int>(glyphBytes);
  font.bitmaps.assign(bytes.begin() + headerSize,
                      bytes.begin() + static_cast<std::ptrdiff_t>(headerSize + bitmapBytes));
  if ((flags & kPsf2HasTable) == 0) return font;
  std::size_t at = headerSize + static_cast<std::size_t>(bitmapBytes);
  for (int glyph = 0; glyph < font.glyphCount; ++glyph) {
    bool inSequence = false;
    for (;;) {
      if (at >= bytes.size()) {
        error = "the font's Unicode table is cut short";
        return std::nullopt;
      }
      if (bytes[at] == kPsf2End) {
        ++at;
        break;
      }
      if (bytes[at] == kPsf2Sequence) {
        inSequence = true;
        ++at;
        continue;
      }
      const std::optional<char32_t> codePoint = takeUtf8(bytes, at);
      if (!codePoint) {
        error = "the font's Unicode table holds malformed UTF-8";
        return std::nullopt;
      }
      if (!inSequence) noteGlyph(font, *codePoint, glyph);
    }
  }
  return font;
}

struct OwnGlyph {
  std::uint8_t code;
  Glyph rows;
};

// Drawn for this project, in the style of the font's strokes two pixels wide.
constexpr std::array<OwnGlyph, 7> kOwnGlyphs = {{
    {16, {0x80, 0xE0, 0xF8, 0xFE, 0xF8, 0xE0, 0x80, 0x00}},   // right-pointing triangle
    {17, {0x02, 0x0E, 0x3E, 0xFE, 0x3E, 0x0E, 0x02, 0x00}},   // left-pointing triangle
    {158, {0xF8, 0xCC, 0xCC, 0xFA, 0xC6, 0xCF, 0xC6, 0xC7}},  // peseta: P and ts
    {169, {0x00, 0x00, 0x00, 0xFC, 0xC0, 0xC0, 0x00, 0x00}},  // reversed not sign
    {236, {0x00, 0x00, 0x7E, 0xDB, 0xDB, 0x7E, 0x00, 0x00}},  // infinity
    {239, {0x78, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0x00}},  // intersection
    {240, {0x00, 0xFC, 0x00, 0xFC, 0x00, 0xFC, 0x00, 0x00}},  // identical to
}};

}  // namespace

std::optional<PsfFont> parsePsf(std::span<const std::uint8_t> bytes, std::string& error) {
  if (bytes.size() >= 2 && bytes[0] == kPsf1Magic0 && bytes[1] == kPsf1Magic1) {
    return parsePsf1(bytes, error);
  }
  if (bytes.size() >= 4 && std::equal(kPsf2Magic.begin(), kPsf2Magic.end(), bytes.begin())) {
    return parsePsf2(bytes, error);
  }
  error = "not a PSF font";
  return std::nullopt;
}

std::optional<Glyph> ownGlyph(std::uint8_t code) {
  for (const OwnGlyph& own : kOwnGlyphs) {
    if (own.code == code) return own.rows;
  }
  return std::nullopt;
}

CodePageFont codePageFont(const PsfFont& font, std::vector<std::uint8_t>* missing) {
  CodePageFont result;
  const bool fits = font.width == kGlyphSize && font.height == kGlyphSize;
  for (int code = 0; code < 256; ++code) {
    const auto c = static_cast<std::uint8_t>(code);
    Glyph& glyph = result.glyphs[c];
    const auto found = font.glyphOf.find(cp437CodePoint(c));
    if (fits && found != font.glyphOf.end()) {
      const std::size_t at = static_cast<std::size_t>(found->second) * kGlyphSize;
      std::copy_n(font.bitmaps.begin() + static_cast<std::ptrdiff_t>(at), kGlyphSize, glyph.begin());
      continue;
    }
    if (missing != nullptr) missing->push_back(c);
    if (std::optional<Glyph> own = ownGlyph(c)) glyph = *own;
  }
  return result;
}

}  // namespace vorpax
