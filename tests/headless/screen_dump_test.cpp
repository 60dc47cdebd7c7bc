/*
 * Fills text screens through the console calls or by writing cells directly, dumps them and checks
 * the resulting text. A dump is 51 lines: a header with width, cursor row, cursor column and
 * cursor switch, then the 25 rows as UTF-8 glyphs, then the same rows as two hex digits per
 * attribute. With the header at index 0, screen row r is at lines[r] and its attributes are at
 * lines[25 + r].
 */
#include "headless/screen_dump.h"

#include <gtest/gtest.h>

#include "console/text_screen.h"

#include <sstream>
#include <string>
#include <vector>

namespace vorpax {
namespace {

std::vector<std::string> linesOf(const std::string& dump) {
  std::vector<std::string> lines;
  std::istringstream in(dump);
  // getline yields no extra line after a final newline, so the count stays 51 and the ending needs
  // its own check.
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

// The glyphs of one row as code points, so that widths count characters.
std::u32string decodeUtf8(const std::string& s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) {
    auto b = static_cast<unsigned char>(s[i]);
    int length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    // The lead byte keeps its low 7 - length bits: for C3 A9 the mask is 0x1F, leaving 3, and (3
    // << 6) | 0x29 gives U+00E9. Input must be well formed, as continuation bytes are not checked.
    char32_t c = length == 1 ? b : b & (0xFF >> (length + 1));
    for (int k = 1; k < length; ++k)
      c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out += c;
    i += static_cast<std::size_t>(length);
  }
  return out;
}

TEST(ScreenDump, HeaderThenTwentyFiveGlyphRowsThenTwentyFiveAttributeRows) {
  for (int width : {40, 80}) {
    TextScreen screen;
    setWidth(screen, width);
    setColour(screen, 14, 1);
    locate(screen, 3, 5);
    printText(screen, "HI", PrintEnd::Stay);
    cellAt(screen, 25, width) = Cell{'Z', 0x9C};
    auto lines = linesOf(screenDump(screenView(screen)));
    ASSERT_EQ(lines.size(), 51u) << width;
    EXPECT_EQ(lines[0], std::to_string(width) + " 3 7 0");
    for (int row = 1; row <= 25; ++row) {
      EXPECT_EQ(decodeUtf8(lines[row]).size(), static_cast<std::size_t>(width)) << row;
      EXPECT_EQ(lines[25 + row].size(), static_cast<std::size_t>(2 * width)) << row;
      EXPECT_EQ(lines[25 + row].find_first_not_of("0123456789ABCDEF"), std::string::npos);
    }
    EXPECT_EQ(lines[3], "    HI" + std::string(width - 6, ' '));
    EXPECT_EQ(lines[25], std::string(width - 1, ' ') + "Z");
    EXPECT_EQ(lines[28].substr(0, 16),
              "07070707"
              "1E1E"
              "0707");
    EXPECT_EQ(lines[50].substr(2 * width - 4), "079C");
    EXPECT_TRUE(screenDump(screenView(screen)).ends_with('\n'));
  }
}

TEST(ScreenDump, HeaderShowsAPendingWrapAndTheCursorSwitch) {
  TextScreen screen;
  setWidth(screen, 40);
  locate(screen, 24, 1, 1);
  printText(screen, std::string(40, 'x'), PrintEnd::Stay);
  // Forty characters from column 1 fill the row exactly: the cursor is reported at column 41, one
  // past the width, and still on row 24.
  EXPECT_EQ(linesOf(screenDump(screenView(screen)))[0], "40 24 41 1");
  // Line input shows the cursor while it waits without switching it on.
  screen.editCursor = EditCursor::Insert;
  locate(screen, 2, 3, 0);
  EXPECT_EQ(linesOf(screenDump(screenView(screen)))[0], "40 2 3 0");
}

TEST(ScreenDump, EveryCodeShowsAsItsCodePageGlyphAndEveryAttributeAsHex) {
  TextScreen screen;  // 80 columns: codes 0..255 fill rows 1 to 4 (attribute = 255 - code)
  for (int code = 0; code < 256; ++code) {
    screen.cells[static_cast<std::size_t>(code)] =
        Cell{static_cast<std::uint8_t>(code), static_cast<std::uint8_t>(255 - code)};
  }
  std::u32string expected = U" ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼";
  for (char32_t c = 32; c < 127; ++c)
    expected += c;
  expected +=
      U"⌂ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪"
      U"┘┌█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0";
  // 32 glyphs, 95 ASCII characters and 129 from code 127 on: one lost from the table would shift
  // those after it.
  ASSERT_EQ(expected.size(), 256u);
  auto lines = linesOf(screenDump(screenView(screen)));
  std::u32string shown;
  for (int row = 1; row <= 4; ++row)
    shown += decodeUtf8(lines[row]);
  EXPECT_EQ(shown.substr(0, 256), expected);
  std::string hex;
  for (int row = 26; row <= 29; ++row)
    hex += lines[row];
  // Code 1 has attribute 254, so FE stands at offset 2.
  for (int code = 0; code < 256; ++code) {
    char want[3];
    std::snprintf(want, sizeof want, "%02X", 255 - code);
    EXPECT_EQ(hex.substr(static_cast<std::size_t>(2 * code), 2), want) << code;
  }
}

}  // namespace
}  // namespace vorpax
