#include "picture/font.h"

#include <zlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "pc/cp437.h"
#include "picture/font_file.h"
#include "support/temporary_directory.h"

namespace vorpax {
namespace {

// A PSF1 font of 256 8x8 glyphs, glyph g filled with the byte g, and a Unicode
// table giving glyph g the code points in table[g] (sequences after 0xFFFE).
std::vector<std::uint8_t> psf1(const std::vector<std::vector<std::uint16_t>>& table) {
  std::vector<std::uint8_t> bytes = {0x36, 0x04, 0x02, 8};
  for (int g = 0; g < 256; ++g)
    bytes.insert(bytes.end(), 8, static_cast<std::uint8_t>(g));
  for (int g = 0; g < 256; ++g) {
    if (static_cast<std::size_t>(g) < table.size()) {
      for (std::uint16_t value : table[static_cast<std::size_t>(g)]) {
        bytes.push_back(static_cast<std::uint8_t>(value));
        bytes.push_back(static_cast<std::uint8_t>(value >> 8));
      }
    }
    bytes.push_back(0xFF);
    bytes.push_back(0xFF);
  }
  return bytes;
}

void little32(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
  for (int i = 0; i < 4; ++i)
    bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// A PSF2 font of `count` 8x8 glyphs, glyph g filled with 0x80 | g, and a Unicode
// table of UTF-8 strings.
std::vector<std::uint8_t> psf2(int count, const std::vector<std::string>& table) {
  std::vector<std::uint8_t> bytes = {0x72, 0xB5, 0x4A, 0x86};
  for (std::uint32_t field : {0u, 32u, 1u, static_cast<std::uint32_t>(count), 8u, 8u, 8u})
    little32(bytes, field);
  for (int g = 0; g < count; ++g)
    bytes.insert(bytes.end(), 8, static_cast<std::uint8_t>(0x80 | g));
  for (int g = 0; g < count; ++g) {
    if (static_cast<std::size_t>(g) < table.size()) {
      const std::string& text = table[static_cast<std::size_t>(g)];
      bytes.insert(bytes.end(), text.begin(), text.end());
    }
    bytes.push_back(0xFF);
  }
  return bytes;
}

Glyph filled(std::uint8_t value) {
  Glyph glyph;
  glyph.fill(value);
  return glyph;
}

TEST(Font, Psf1UnicodeTableNamesEachCodesGlyph) {
  // Glyph 1 is 'A' (and U+0391 after it); glyph 2 holds 'A' as well (the first
  // stays) and a sequence naming 'B', which is no single character; glyph 3 is
  // the full block.
  std::vector<std::vector<std::uint16_t>> table(4);
  table[1] = {'A', 0x0391};
  table[2] = {'A', 0xFFFE, 'B', 0x0301};
  table[3] = {0x2588};
  std::string error;
  const std::optional<PsfFont> font = parsePsf(psf1(table), error);
  ASSERT_TRUE(font) << error;
  EXPECT_EQ(font->glyphCount, 256);
  EXPECT_EQ(font->height, 8);
  std::vector<std::uint8_t> missing;
  const CodePageFont pc = codePageFont(*font, &missing);
  EXPECT_EQ(pc.glyphs['A'], filled(1));
  EXPECT_EQ(pc.glyphs[219], filled(3));  // the full block, U+2588
  // 'B' came only in a sequence: blank, like every other code the font lacks
  // and the project does not draw.
  EXPECT_EQ(pc.glyphs['B'], filled(0));
  EXPECT_NE(std::find(missing.begin(), missing.end(), 'B'), missing.end());
  EXPECT_EQ(std::find(missing.begin(), missing.end(), 'A'), missing.end());
  // The triangle of code 16 is the project's own.
  EXPECT_EQ(pc.glyphs[16], *ownGlyph(16));
}

TEST(Font, Psf2UnicodeTableInUtf8) {
  std::string error;
  const std::optional<PsfFont> font = parsePsf(psf2(3, {"", "A\xCE\x91",
                                                        "\xE2\x96\x88\xFE"
                                                        "B"}),
                                               error);
  ASSERT_TRUE(font) << error;
  EXPECT_EQ(font->glyphCount, 3);
  const CodePageFont pc = codePageFont(*font);
  EXPECT_EQ(pc.glyphs['A'], filled(0x81));
  EXPECT_EQ(pc.glyphs[219], filled(0x82));
  EXPECT_EQ(pc.glyphs['B'], filled(0));
}

struct BadFont {
  const char* name;
  std::vector<std::uint8_t> bytes;
};

class BadFonts : public ::testing::TestWithParam<BadFont> {};

TEST_P(BadFonts, AreRefusedWithAReason) {
  std::string error;
  EXPECT_FALSE(parsePsf(GetParam().bytes, error));
  EXPECT_FALSE(error.empty());
}

std::vector<std::uint8_t> cut(std::vector<std::uint8_t> bytes, std::size_t size) {
  bytes.resize(size);
  return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Psf, BadFonts,
    ::testing::Values(BadFont{"Empty", {}}, BadFont{"NoMagic", {0x37, 0x04, 0x02, 8, 0, 0}},
                      BadFont{"Psf1HeaderCut", {0x36, 0x04, 0x02}},
                      BadFont{"Psf1GlyphsCut", cut(psf1({}), 4 + 100)},
                      BadFont{"Psf1TableCut", cut(psf1({}), psf1({}).size() - 1)},
                      BadFont{"Psf2HeaderCut", cut(psf2(2, {}), 20)},
                      BadFont{"Psf2GlyphsCut", cut(psf2(2, {}), 32 + 9)},
                      BadFont{"Psf2TableCut", cut(psf2(2, {"A"}), 32 + 16 + 1)}),
    [](const ::testing::TestParamInfo<BadFont>& info) { return std::string(info.param.name); });

// Debian's console font, as ./test installs it.
CodePageFont consoleFont(std::vector<std::uint8_t>* missing = nullptr) {
  std::string error;
  std::optional<PsfFont> font = loadPsfFont(kConsoleFontPath, error);
  if (!font) {
    ADD_FAILURE() << error << " (./test installs " << kConsoleFontPackage << ")";
    return {};
  }
  return codePageFont(*font, missing);
}

TEST(ConsoleFont, LacksExactlyTheSevenGlyphsTheProjectDraws) {
  std::vector<std::uint8_t> missing;
  consoleFont(&missing);
  EXPECT_EQ(missing, (std::vector<std::uint8_t>{16, 17, 158, 169, 236, 239, 240}));
  for (std::uint8_t code : missing) {
    ASSERT_TRUE(ownGlyph(code)) << int{code};
  }
}

TEST(ConsoleFont, ShapesOfKnownCodes) {
  const CodePageFont font = consoleFont();
  EXPECT_EQ(font.glyphs[0], filled(0));
  EXPECT_EQ(font.glyphs[32], filled(0));
  EXPECT_EQ(font.glyphs[255], filled(0));  // the no-break space
  EXPECT_EQ(font.glyphs[219], filled(0xFF));
  EXPECT_EQ(font.glyphs[220], (Glyph{0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(font.glyphs[223], (Glyph{0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}));
  EXPECT_EQ(font.glyphs[221], filled(0xF0));  // left half block
  EXPECT_EQ(font.glyphs[222], filled(0x0F));
  // The double line of the box drawings runs across the middle.
  EXPECT_EQ(font.glyphs[205][0], 0);
  EXPECT_EQ(std::count(font.glyphs[205].begin(), font.glyphs[205].end(), 0xFF), 2);
  // Letters differ from each other and from their neighbours in the table.
  std::set<Glyph> letters;
  for (int c = 'A'; c <= 'Z'; ++c)
    letters.insert(font.glyphs[static_cast<std::size_t>(c)]);
  for (int c = 'a'; c <= 'z'; ++c)
    letters.insert(font.glyphs[static_cast<std::size_t>(c)]);
  EXPECT_EQ(letters.size(), 52u);
}

TEST(ConsoleFont, TheProjectsGlyphsAreDrawnAndDistinct) {
  const CodePageFont font = consoleFont();
  std::set<Glyph> seen;
  for (std::uint8_t code : {16, 17, 158, 169, 236, 239, 240}) {
    const Glyph& glyph = font.glyphs[code];
    EXPECT_EQ(glyph, *ownGlyph(code)) << int{code};
    EXPECT_NE(glyph, filled(0)) << int{code};
    seen.insert(glyph);
  }
  EXPECT_EQ(seen.size(), 7u);
  // The two triangles are mirror images of each other in the seven columns
  // the font's glyphs use (the eighth stays blank between characters).
  for (std::size_t row = 0; row < 8; ++row) {
    std::uint8_t mirrored = 0;
    for (int column = 0; column < 7; ++column)
      if (font.glyphs[16][row] & (0x80 >> column))
        mirrored |= static_cast<std::uint8_t>(0x80 >> (6 - column));
    EXPECT_EQ(mirrored, font.glyphs[17][row]) << row;
    EXPECT_EQ(font.glyphs[16][row] & 1, 0) << row;
  }
}

// Each box drawing's lines leave its cell where its neighbours' lines come in:
// a single line along row 4 or down columns 3-4, a double one along rows 3
// and 5 or down columns 1-2 and 5-6, so that boxes close.
TEST(ConsoleFont, BoxDrawingsJoinTheirNeighbours) {
  struct Box {
    int code;
    int up, down, left, right;  // 0 none, 1 single, 2 double
  };
  const Box boxes[] = {
      {179, 1, 1, 0, 0}, {180, 1, 1, 1, 0}, {181, 1, 1, 2, 0}, {182, 2, 2, 1, 0}, {183, 0, 2, 1, 0},
      {184, 0, 1, 2, 0}, {185, 2, 2, 2, 0}, {186, 2, 2, 0, 0}, {187, 0, 2, 2, 0}, {188, 2, 0, 2, 0},
      {189, 2, 0, 1, 0}, {190, 1, 0, 2, 0}, {191, 0, 1, 1, 0}, {192, 1, 0, 0, 1}, {193, 1, 0, 1, 1},
      {194, 0, 1, 1, 1}, {195, 1, 1, 0, 1}, {196, 0, 0, 1, 1}, {197, 1, 1, 1, 1}, {198, 1, 1, 0, 2},
      {199, 2, 2, 0, 1}, {200, 2, 0, 0, 2}, {201, 0, 2, 0, 2}, {202, 2, 0, 2, 2}, {203, 0, 2, 2, 2},
      {204, 2, 2, 0, 2}, {205, 0, 0, 2, 2}, {206, 2, 2, 2, 2}, {207, 1, 0, 2, 2}, {208, 2, 0, 1, 1},
      {209, 0, 1, 2, 2}, {210, 0, 2, 1, 1}, {211, 2, 0, 0, 1}, {212, 1, 0, 0, 2}, {213, 0, 1, 0, 2},
      {214, 0, 2, 0, 1}, {215, 2, 2, 1, 1}, {216, 1, 1, 2, 2}, {217, 1, 0, 1, 0}, {218, 0, 1, 0, 1},
  };
  const CodePageFont font = consoleFont();
  const std::uint8_t vertical[] = {0x00, 0x18, 0x66};
  // The rows a horizontal line crosses the cell's edge in, as a mask of rows.
  const int horizontal[] = {0, 1 << 4, 1 << 3 | 1 << 5};
  for (const Box& box : boxes) {
    const Glyph& glyph = font.glyphs[static_cast<std::size_t>(box.code)];
    EXPECT_EQ(glyph[0], vertical[box.up]) << box.code;
    EXPECT_EQ(glyph[7], vertical[box.down]) << box.code;
    int left = 0;
    int right = 0;
    for (int row = 0; row < 8; ++row) {
      if (glyph[static_cast<std::size_t>(row)] & 0x80) left |= 1 << row;
      if (glyph[static_cast<std::size_t>(row)] & 0x01) right |= 1 << row;
    }
    EXPECT_EQ(left, horizontal[box.left]) << box.code;
    EXPECT_EQ(right, horizontal[box.right]) << box.code;
  }
}

TEST(FontFile, ReadsGzipAndPlainFilesAndNamesTheFileItCannotRead) {
  support::TemporaryDirectory directory("vorpax-font");
  std::vector<std::vector<std::uint16_t>> table(2);
  table[1] = {'A'};
  const std::vector<std::uint8_t> bytes = psf1(table);
  const std::string gzipped = (directory.path() / "font.psf.gz").string();
  gzFile out = gzopen(gzipped.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(gzwrite(out, bytes.data(), static_cast<unsigned>(bytes.size())),
            static_cast<int>(bytes.size()));
  gzclose(out);
  const std::string plain = (directory.path() / "font.psf").string();
  std::ofstream(plain, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  for (const std::string& path : {gzipped, plain}) {
    std::string error;
    const std::optional<CodePageFont> font = loadCodePageFont(path, error);
    ASSERT_TRUE(font) << path << ": " << error;
    EXPECT_EQ(font->glyphs['A'], filled(1)) << path;
  }
  std::string error;
  const std::string absent = (directory.path() / "absent.psf.gz").string();
  EXPECT_FALSE(loadCodePageFont(absent, error));
  EXPECT_NE(error.find(absent), std::string::npos) << error;
}

}  // namespace
}  // namespace vorpax
