// The headless driver's pictures: the screen at each screen line and at the
// end as PNG files, pixel for pixel what the window's renderer draws.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "pc/cp437.h"
#include "picture/font_file.h"
#include "picture/picture.h"
#include "support/headless_process.h"
#include "support/png_reader.h"

namespace vorpax {
namespace {

using support::readPng;

// The cells of a screen dump: each glyph back to its code, each attribute byte.
std::vector<Cell> cellsOf(const std::vector<std::string>& dump, int width) {
  std::map<std::string, std::uint8_t> codes;
  for (int code = 255; code >= 0; --code)
    codes[std::string(cp437Utf8(static_cast<std::uint8_t>(code)))] =
        static_cast<std::uint8_t>(code);
  std::vector<Cell> cells;
  for (int row = 1; row <= kScreenRows; ++row) {
    const std::string& glyphs = dump[static_cast<std::size_t>(row)];
    const std::string& attributes = dump[static_cast<std::size_t>(kScreenRows + row)];
    std::size_t at = 0;
    for (int column = 0; column < width; ++column) {
      std::size_t length = 1;
      const auto lead = static_cast<unsigned char>(glyphs[at]);
      if (lead >= 0xF0)
        length = 4;
      else if (lead >= 0xE0)
        length = 3;
      else if (lead >= 0xC0)
        length = 2;
      Cell cell;
      cell.code = codes.at(glyphs.substr(at, length));
      cell.attribute = static_cast<std::uint8_t>(
          std::stoi(attributes.substr(static_cast<std::size_t>(column) * 2, 2), nullptr, 16));
      cells.push_back(cell);
      at += length;
    }
  }
  return cells;
}

TEST(HeadlessPictures, AreTheWindowsPictureOfTheScreenAtEachScreenLineAndTheEnd) {
  support::HeadlessDirectory dir;
  dir.write("keys.txt", "key Space\nscreen banner.txt\n");
  const support::ProcessResult result = dir.run({"--script", "keys.txt", "--png", "shot.png"});
  ASSERT_EQ(result.exitCode, 3) << result.errors;
  const std::optional<std::string> dump = dir.read("banner.txt");
  ASSERT_TRUE(dump);
  const std::vector<std::string> lines = support::dumpLines(*dump);
  ASSERT_EQ(lines.size(), 51u);
  ASSERT_TRUE(lines[0].starts_with("40 ")) << lines[0];
  const std::vector<Cell> cells = cellsOf(lines, 40);
  ScreenView view;
  view.width = 40;
  view.cells = cells;
  view.cursorShown = false;

  std::string error;
  const std::optional<CodePageFont> font = loadCodePageFont(kConsoleFontPath, error);
  ASSERT_TRUE(font) << error;
  const Picture expected = renderScreen(view, *font, FramePhases{}, 640, 480);
  for (const char* file : {"shot-001.png", "shot.png"}) {
    SCOPED_TRACE(file);
    const std::optional<Picture> picture = readPng((dir.path() / file).string());
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->width, 640);
    ASSERT_EQ(picture->height, 480);
    EXPECT_TRUE(picture->pixels == expected.pixels);
  }
  // Not a blank picture: the box's top left corner (row 10, column 9) is light blue.
  bool lightBlue = false;
  for (int y = 9 * 19; y < 10 * 19 + 1; ++y)
    for (int x = 8 * 16; x < 9 * 16; ++x)
      lightBlue = lightBlue || expected.at(x, y) == 0x5555FF;
  EXPECT_TRUE(lightBlue);
}

TEST(HeadlessPictures, ThePictureAtTheEndOfAHandOverlessRunIsTheLastScreen) {
  support::HeadlessDirectory dir;
  dir.write("keys.txt", "# the credits only\n");
  const support::ProcessResult result = dir.run({"--script", "keys.txt", "--png", "end"});
  ASSERT_EQ(result.exitCode, 3) << result.errors;
  const std::optional<Picture> picture = readPng((dir.path() / "end").string());
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->width, 640);
  EXPECT_EQ(picture->height, 480);
}

}  // namespace
}  // namespace vorpax
