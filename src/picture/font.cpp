/*
 * Turns the bytes of a PSF console font into 8x8 glyphs for the 256 codes of code page 437.
 * parsePsf() picks a reader by the magic bytes, and either reader fills a PsfFont with bitmaps and
 * a map from code point to glyph number. codePageFont() then looks up each code's character in
 * that map and weighs the find against ownGlyph(), which serves fixed bitmaps and box drawings
 * built from strokes. The readers check sizes before they index, so the glyph numbers they note
 * lie within the bitmaps.
 */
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
// Opens the sequences of a glyph's table entry: what follows, up to kPsf1End, is skipped.
constexpr std::uint16_t kPsf1Sequence = 0xFFFE;
constexpr std::uint16_t kPsf1End = 0xFFFF;

constexpr std::array<std::uint8_t, 4> kPsf2Magic = {0x72, 0xB5, 0x4A, 0x86};
constexpr std::uint32_t kPsf2HasTable = 0x01;
constexpr std::uint8_t kPsf2Sequence = 0xFE;
constexpr std::uint8_t kPsf2End = 0xFF;

// Builds the value byte by byte, so neither alignment nor the host's byte order matters: 0x20, 0,
// 0, 0 gives 32. The caller makes sure that four bytes are there.
std::uint32_t little32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
         static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

void noteGlyph(PsfFont& font, char32_t codePoint, int glyph) {
  font.glyphOf.emplace(codePoint, glyph);  // the first glyph naming it stays
}

// The layout is a 4-byte header, the glyphs, then the optional table. With 256 glyphs of 8 rows
// the bitmaps take 2048 bytes and the table starts at byte 2052.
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
  // A height of 0 is refused here as well: it would pass the size check with no bitmaps at all.
  if (font.height == 0 || bytes.size() < 4 + bitmapBytes) {
    error = "the font's glyphs are cut short";
    return std::nullopt;
  }
  font.bitmaps.assign(bytes.begin() + 4,
                      bytes.begin() + 4 + static_cast<std::ptrdiff_t>(bitmapBytes));
  // Either flag means that a table follows. Without one the font is still returned, but with an
  // empty glyphOf, so no character can be looked up in it.
  if ((mode & (kPsf1HasTable | kPsf1HasSequences)) == 0) return font;
  std::size_t at = 4 + bitmapBytes;
  for (int glyph = 0; glyph < font.glyphCount; ++glyph) {
    bool inSequence = false;
    for (;;) {
      // Each glyph needs its own end mark, even one that names no character. Running out of bytes
      // before the last mark rejects the whole font.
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
  // The caller makes sure that `at` is inside the bytes. It moves only on success, so after a
  // failure it still points at the malformed character.
  const std::uint8_t lead = bytes[at];
  int length = lead < 0x80             ? 1
               : (lead & 0xE0) == 0xC0 ? 2
               : (lead & 0xF0) == 0xE0 ? 3
               : (lead & 0xF8) == 0xF0 ? 4
                                       : 0;
  // Length 0 stands for a byte that cannot start a character, such as a continuation byte (0x80 to
  // 0xBF).
  if (length == 0 || at + static_cast<std::size_t>(length) > bytes.size()) return std::nullopt;
  // The mask drops the length bits of the lead byte: for three bytes 0x7F >> 3 keeps the low four.
  // So E2 96 BA gives 2, then 0x96, then 0x25BA.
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
  // The limits come before the product, which therefore cannot overflow: a glyph takes at most 64
  // * 8 = 512 bytes. Rows are padded to whole bytes, so a width of 9 takes two bytes a row.
  if (count == 0 || count > 65536 || height == 0 || height > 64 || width == 0 || width > 64 ||
      glyphBytes != height * ((width + 7) / 8) || headerSize < 32) {
    error = "the font's header makes no sense";
    return std::nullopt;
  }
  // Counted in 64 bits, so that adding a huge headerSize below cannot wrap round and pass the size
  // check.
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
  // The glyphs start where the header says it ends, not at byte 32, so a longer header is stepped
  // over.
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
      // Both marks are tested before decoding; neither 0xFE nor 0xFF can occur in UTF-8, so they
      // are never mistaken for a character.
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
      // Characters of a sequence are decoded too, though not noted: that is how `at` gets past
      // them to the end mark.
      if (!inSequence) noteGlyph(font, *codePoint, glyph);
    }
  }
  return font;
}

struct OwnGlyph {
  std::uint8_t code;
  Glyph rows;
};

// Drawn for this project, in the style of the font's strokes.
constexpr std::array<OwnGlyph, 7> kOwnGlyphs = {{
    {16, {0x80, 0xE0, 0xF8, 0xFE, 0xF8, 0xE0, 0x80, 0x00}},   // right-pointing triangle
    {17, {0x02, 0x0E, 0x3E, 0xFE, 0x3E, 0x0E, 0x02, 0x00}},   // left-pointing triangle
    {158, {0xF8, 0xCC, 0xCC, 0xFA, 0xC6, 0xCF, 0xC6, 0xC7}},  // peseta: P and ts
    {169, {0x00, 0x00, 0x00, 0xFC, 0xC0, 0xC0, 0x00, 0x00}},  // reversed not sign
    {236, {0x00, 0x00, 0x7E, 0xDB, 0xDB, 0x7E, 0x00, 0x00}},  // infinity
    {239, {0x78, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0x00}},  // intersection
    {240, {0x00, 0xFC, 0x00, 0xFC, 0x00, 0xFC, 0x00, 0x00}},  // identical to
}};

// A stroke of a box drawing: a line one pixel high across columns from..to
// at a row, or two pixels wide down rows from..to at columns at, at + 1.
struct Stroke {
  bool across;
  std::uint8_t at, from, to;
};
constexpr Stroke h(int row, int from, int to) {
  return {true, static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(from),
          static_cast<std::uint8_t>(to)};
}
constexpr Stroke v(int column, int from, int to) {
  return {false, static_cast<std::uint8_t>(column), static_cast<std::uint8_t>(from),
          static_cast<std::uint8_t>(to)};
}

// The box drawings with double lines, which 8x8 console fonts often show with
// single ones. Their lines meet the font's single ones: a single line runs
// along row 4 or down columns 3-4; a double one along rows 3 and 5 or down
// columns 1-2 and 5-6.
struct BoxGlyph {
  std::uint8_t code;
  // Only the first `count` are strokes to draw. The zeroed rest must not be drawn: a zero Stroke
  // would set pixels in row 0, columns 0 and 1.
  std::array<Stroke, 8> strokes;
  int count;
};
constexpr std::array<BoxGlyph, 29> kBoxGlyphs = {{
    {205, {h(3, 0, 7), h(5, 0, 7)}, 2},
    {186, {v(1, 0, 7), v(5, 0, 7)}, 2},
    {201, {v(1, 3, 7), h(3, 1, 7), v(5, 5, 7), h(5, 5, 7)}, 4},
    {187, {v(5, 3, 7), h(3, 0, 6), v(1, 5, 7), h(5, 0, 2)}, 4},
    {200, {v(1, 0, 5), h(5, 1, 7), v(5, 0, 3), h(3, 5, 7)}, 4},
    {188, {v(5, 0, 5), h(5, 0, 6), v(1, 0, 3), h(3, 0, 2)}, 4},
    {204, {v(1, 0, 7), v(5, 0, 3), v(5, 5, 7), h(3, 5, 7), h(5, 5, 7)}, 5},
    {185, {v(5, 0, 7), v(1, 0, 3), v(1, 5, 7), h(3, 0, 2), h(5, 0, 2)}, 5},
    {203, {h(3, 0, 7), h(5, 0, 2), h(5, 5, 7), v(1, 5, 7), v(5, 5, 7)}, 5},
    {202, {h(5, 0, 7), h(3, 0, 2), h(3, 5, 7), v(1, 0, 3), v(5, 0, 3)}, 5},
    {206,
     {v(1, 0, 3), v(1, 5, 7), v(5, 0, 3), v(5, 5, 7), h(3, 0, 2), h(3, 5, 7), h(5, 0, 2),
      h(5, 5, 7)},
     8},
    {213, {v(3, 3, 7), h(3, 3, 7), h(5, 3, 7)}, 3},
    {214, {h(4, 1, 7), v(1, 4, 7), v(5, 4, 7)}, 3},
    {184, {v(3, 3, 7), h(3, 0, 4), h(5, 0, 4)}, 3},
    {183, {h(4, 0, 6), v(1, 4, 7), v(5, 4, 7)}, 3},
    {212, {v(3, 0, 5), h(3, 3, 7), h(5, 3, 7)}, 3},
    {211, {v(1, 0, 4), v(5, 0, 4), h(4, 1, 7)}, 3},
    {190, {v(3, 0, 5), h(3, 0, 4), h(5, 0, 4)}, 3},
    {189, {v(1, 0, 4), v(5, 0, 4), h(4, 0, 6)}, 3},
    {198, {v(3, 0, 7), h(3, 3, 7), h(5, 3, 7)}, 3},
    {199, {v(1, 0, 7), v(5, 0, 7), h(4, 5, 7)}, 3},
    {181, {v(3, 0, 7), h(3, 0, 4), h(5, 0, 4)}, 3},
    {182, {v(1, 0, 7), v(5, 0, 7), h(4, 0, 2)}, 3},
    {209, {h(3, 0, 7), h(5, 0, 7), v(3, 5, 7)}, 3},
    {210, {h(4, 0, 7), v(1, 4, 7), v(5, 4, 7)}, 3},
    {207, {h(3, 0, 7), h(5, 0, 7), v(3, 0, 3)}, 3},
    {208, {h(4, 0, 7), v(1, 0, 4), v(5, 0, 4)}, 3},
    {216, {h(3, 0, 7), h(5, 0, 7), v(3, 0, 7)}, 3},
    {215, {h(4, 0, 7), v(1, 0, 7), v(5, 0, 7)}, 3},
}};

// Lays the strokes over each other with OR, both ends included. For code 186, v(1, 0, 7) sets 0xC0
// >> 1 = 0x60 in each row and v(5, 0, 7) sets 0x06, so all eight rows become 0x66.
constexpr Glyph drawBox(const BoxGlyph& box) {
  Glyph glyph{};
  for (int i = 0; i < box.count; ++i) {
    const Stroke& stroke = box.strokes[static_cast<std::size_t>(i)];
    for (int n = stroke.from; n <= stroke.to; ++n) {
      if (stroke.across) {
        glyph[stroke.at] = static_cast<std::uint8_t>(glyph[stroke.at] | (0x80 >> n));
      } else {
        glyph[static_cast<std::size_t>(n)] =
            static_cast<std::uint8_t>(glyph[static_cast<std::size_t>(n)] | (0xC0 >> stroke.at));
      }
    }
  }
  return glyph;
}

}  // namespace

// The size is checked before the magic bytes are read, so empty or tiny input ends as "not a PSF
// font".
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

// The two tables have no code in common, so the order of the searches does not matter. A box
// drawing is built from its strokes at each call.
std::optional<Glyph> ownGlyph(std::uint8_t code) {
  for (const OwnGlyph& own : kOwnGlyphs) {
    if (own.code == code) return own.rows;
  }
  for (const BoxGlyph& box : kBoxGlyphs) {
    if (box.code == code) return drawBox(box);
  }
  return std::nullopt;
}

// Works in two passes, because the choice for one code depends on how many codes share its glyph,
// which is known only once all 256 have been looked up.
CodePageFont codePageFont(const PsfFont& font, std::vector<std::uint8_t>* missing) {
  CodePageFont result;
  const bool fits = font.width == kGlyphSize && font.height == kGlyphSize;
  // The font's glyph of each code, and how many codes share each glyph: a
  // glyph shared by two codes of the page is a stand-in for one of them.
  std::array<int, 256> glyphIndex{};
  std::unordered_map<int, int> sharers;
  for (int code = 0; code < 256; ++code) {
    const auto found = font.glyphOf.find(cp437CodePoint(static_cast<std::uint8_t>(code)));
    // A font of another size counts as having no glyphs: each code gets -1, and `missing` then
    // lists all 256.
    glyphIndex[static_cast<std::size_t>(code)] =
        fits && found != font.glyphOf.end() ? found->second : -1;
    if (glyphIndex[static_cast<std::size_t>(code)] >= 0) ++sharers[found->second];
  }
  for (int code = 0; code < 256; ++code) {
    const auto c = static_cast<std::uint8_t>(code);
    Glyph& glyph = result.glyphs[c];
    const int index = glyphIndex[c];
    const std::optional<Glyph> own = ownGlyph(c);
    // The font's glyph loses only when it is shared and the project has its own. If codes 196 and
    // 205 share one glyph, 205 gets its double line from ownGlyph() and 196, which has no own
    // glyph, keeps the font's.
    if (index >= 0 && !(own && sharers[index] > 1)) {
      // At 8x8 a glyph is eight bytes, one for each row, so glyph 65 starts at byte 520.
      const std::size_t at = static_cast<std::size_t>(index) * kGlyphSize;
      std::copy_n(font.bitmaps.begin() + static_cast<std::ptrdiff_t>(at), kGlyphSize,
                  glyph.begin());
      continue;
    }
    // A code whose shared glyph was set aside is not listed, since the font did name one. With no
    // glyph from either source the zeroed one stays, which is the blank.
    if (index < 0 && missing != nullptr) missing->push_back(c);
    if (own) glyph = *own;
  }
  return result;
}

}  // namespace vorpax
