// The headless driver's pictures: the screen at each screen line and at the
// end as PNG files, pixel for pixel what the window's renderer draws.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pc/cp437.h"
#include "picture/font_file.h"
#include "picture/picture.h"
#include "support/dump_cells.h"
#include "support/headless_process.h"
#include "support/png_reader.h"

namespace vorpax {
namespace {

using support::readPng;

using support::cellsOf;

// Ties the driver's two outputs together: the text dump of the screen is turned back into cells,
// drawn by the window's own renderer, and the result compared with the PNG files of the same run.
TEST(HeadlessPictures, AreTheWindowsPictureOfTheScreenAtEachScreenLineAndTheEnd) {
  support::HeadlessDirectory dir;
  dir.write("keys.txt", "key Space\nscreen banner.txt\n");
  const support::ProcessResult result = dir.run({"--script", "keys.txt", "--png", "shot.png"});
  // The script ends while the program still waits for a key, which the driver reports as code 3;
  // here that is the normal end.
  ASSERT_EQ(result.exitCode, 3) << result.errors;
  const std::optional<std::string> dump = dir.read("banner.txt");
  ASSERT_TRUE(dump);
  const std::vector<std::string> lines = support::dumpLines(*dump);
  // Checked before the cells are built, since the dump's layout is taken for granted from here on:
  // the first line starts with the width in columns, 40 after the Space key.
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
  // The numbered file belongs to the first screen line, the plain name to the end of the run. No
  // key follows the screen line, so both must equal the same expected picture.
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
  // 640 pixels over 40 columns are 16 each, so column 9 covers x 128 to 143. 480 lines over 25
  // rows are 19.2 each, so row 10 starts near y 173; the scan takes y 171 to 190 to allow for the
  // fraction. One matching pixel is enough.
  for (int y = 9 * 19; y < 10 * 19 + 1; ++y)
    for (int x = 8 * 16; x < 9 * 16; ++x)
      lightBlue = lightBlue || expected.at(x, y) == 0x5555FF;
  EXPECT_TRUE(lightBlue);
}

TEST(HeadlessPictures, ThePictureAtTheEndOfAHandOverlessRunIsTheLastScreen) {
  support::HeadlessDirectory dir;
  // A script of a comment alone has neither keys nor screen lines, so only the picture at the end
  // is asked for, under the very name given, without an extension.
  dir.write("keys.txt", "# the credits only\n");
  const support::ProcessResult result = dir.run({"--script", "keys.txt", "--png", "end"});
  ASSERT_EQ(result.exitCode, 3) << result.errors;
  const std::optional<Picture> picture = readPng((dir.path() / "end").string());
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->width, 640);
  EXPECT_EQ(picture->height, 480);
}

// --png-size draws the pictures at any size: the renderer's picture of the
// screen at that size, smaller than the text pixels too.
TEST(HeadlessPictures, PngSizeDrawsThePicturesAtThatSize) {
  std::string error;
  const std::optional<CodePageFont> font = loadCodePageFont(kConsoleFontPath, error);
  ASSERT_TRUE(font) << error;
  // 600 pixels over 80 columns are 7.5 each, so cells do not fall on whole pixels; 1920 gives 24,
  // and 1x1 has far fewer pixels than cells.
  for (const auto& [width, height] :
       {std::pair{600, 470}, std::pair{1920, 1080}, std::pair{1, 1}}) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    SCOPED_TRACE(size);
    // A new directory for each size, so that pictures of an earlier size cannot be read by
    // mistake.
    support::HeadlessDirectory dir;
    dir.write("keys.txt", "screen credits.txt\n");
    const support::ProcessResult result =
        dir.run({"--script", "keys.txt", "--png", "shot.png", "--png-size", size});
    ASSERT_EQ(result.exitCode, 3) << result.errors;
    const std::optional<std::string> dump = dir.read("credits.txt");
    ASSERT_TRUE(dump);
    const std::vector<std::string> lines = support::dumpLines(*dump);
    ASSERT_EQ(lines.size(), 51u);
    ScreenView view;
    // No key comes before the screen line, so this is the opening screen, 80 columns wide, not the
    // 40 that follow Space.
    view.width = 80;
    const std::vector<Cell> cells = cellsOf(lines, 80);
    view.cells = cells;
    const Picture expected = renderScreen(view, *font, FramePhases{}, width, height);
    for (const char* file : {"shot-001.png", "shot.png"}) {
      const std::optional<Picture> picture = readPng((dir.path() / file).string());
      ASSERT_TRUE(picture) << file;
      ASSERT_EQ(picture->width, width);
      ASSERT_EQ(picture->height, height);
      EXPECT_TRUE(picture->pixels == expected.pixels) << file;
    }
  }
}

// A size the driver does not draw, or one without a picture, is code 2 and one line.
TEST(HeadlessPictures, AnotherPngSizeIsCode2AndOneLine) {
  const std::vector<std::vector<std::string>> cases = {
      {"--png", "a.png", "--png-size", "0x480"},
      {"--png", "a.png", "--png-size", "640"},
      {"--png", "a.png", "--png-size", "640x"},
      {"--png", "a.png", "--png-size", "9000x480"},
      {"--png", "a.png", "--png-size", "-640x480"},
      {"--png", "a.png", "--png-size"},
      {"--png-size", "640x480"},
  };
  for (const std::vector<std::string>& args : cases) {
    SCOPED_TRACE(args.back());
    support::HeadlessDirectory dir;
    const support::ProcessResult result = dir.run(args, "key Enter\n");
    EXPECT_EQ(result.exitCode, 2);
    // Must come before the newline check: on empty text find returns npos and size() - 1 wraps
    // round to the same value, so that check would pass.
    ASSERT_FALSE(result.errors.empty());
    // The first newline being the last character proves that there is exactly one line.
    EXPECT_EQ(result.errors.find('\n'), result.errors.size() - 1) << result.errors;
    EXPECT_TRUE(result.errors.starts_with("vorpax-headless: ")) << result.errors;
  }
}

}  // namespace
}  // namespace vorpax
