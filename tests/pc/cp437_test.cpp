/*
 * Checks the mapping from code page 437 codes to Unicode, first against a table of known glyphs
 * and then over all 256 codes. The second test sends the UTF-8 form of each code through a virtual
 * terminal, so that it must agree with the code point form.
 */
#include "pc/cp437.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "support/virtual_terminal.h"

namespace vorpax {
namespace {

// What a terminal makes of the bytes: one code point, or U+FFFD.
char32_t decodeGlyph(std::string_view utf8) {
  // Column 2 gives the cursor room to step, so finding it there shows that the bytes printed
  // something one cell wide.
  VirtualTerminal vt = makeVirtualTerminal(1, 2);
  feed(vt, utf8);
  return vt.faults.empty() && vt.cursorColumn == 2 ? vt.at(1, 1).codePoint : U'\uFFFD';
}

TEST(Cp437, KnownGlyphs) {
  const struct {
    int code;
    char32_t glyph;
  } cases[] = {
      {0, U' '},        {1, U'\u263A'},   {3, U'\u2665'},   {7, U'\u2022'},   {10, U'\u25D9'},
      {13, U'\u266A'},  {26, U'\u2192'},  {27, U'\u2190'},  {31, U'\u25BC'},  {32, U' '},
      {65, U'A'},       {126, U'~'},      {127, U'\u2302'}, {128, U'\u00C7'}, {158, U'\u20A7'},
      {176, U'\u2591'}, {179, U'\u2502'}, {186, U'\u2551'}, {201, U'\u2554'}, {205, U'\u2550'},
      {218, U'\u250C'}, {219, U'\u2588'}, {220, U'\u2584'}, {223, U'\u2580'}, {225, U'\u00DF'},
      {227, U'\u03C0'}, {230, U'\u00B5'}, {249, U'\u2219'}, {250, U'\u00B7'}, {254, U'\u25A0'},
      {255, U'\u00A0'},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cp437CodePoint(static_cast<std::uint8_t>(c.code)), c.glyph) << "code " << c.code;
  }
}

TEST(Cp437, EveryCodeIsOnePrintableGlyphInValidUtf8) {
  std::vector<char32_t> seen;
  for (int code = 0; code < 256; ++code) {
    const auto c = static_cast<std::uint8_t>(code);
    const char32_t glyph = cp437CodePoint(c);
    EXPECT_EQ(decodeGlyph(cp437Utf8(c)), glyph) << "code " << code;
    // Control codes are ruled out, 0x7F to 0x9F included; U+00A0 for code 255 just passes.
    EXPECT_FALSE(glyph < 0x20 || (glyph >= 0x7F && glyph < 0xA0)) << "code " << code;
    if (code >= 32 && code < 127) {
      EXPECT_EQ(glyph, static_cast<char32_t>(code));
    }
    // Codes 0 and 32 are both a space, so code 0 stays out of the duplicate check.
    if (code != 0) {
      EXPECT_EQ(std::count(seen.begin(), seen.end(), glyph), 0) << "code " << code;
      seen.push_back(glyph);
    }
  }
}

}  // namespace
}  // namespace vorpax
