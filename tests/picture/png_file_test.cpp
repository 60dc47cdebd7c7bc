/*
 * Writes small generated pictures as PNG files into a temporary directory and reads them back,
 * checking the pixels, the numbering of file names and what is left after a failure. writePng() is
 * given a descriptor the test opens and closes itself, while saveNumberedPng() picks the file name
 * from a folder and a stem. Each test has its own directory, so numbering starts at 0001.
 */
#include "picture/png_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/png_reader.h"
#include "support/temporary_directory.h"

namespace vorpax {
namespace {

namespace fs = std::filesystem;

using support::readPng;

// Fills the pixels row by row, each byte by its own rule: pixel (40, 3) gets 24 (280 & 0xFF), 15
// and 43 from high to low. No two pixels of a 123 by 45 picture are equal, so a swapped or shifted
// one shows up.
Picture gradient(int width, int height) {
  Picture picture;
  picture.width = width;
  picture.height = height;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      picture.pixels.push_back(static_cast<Pixel>((x * 7) & 0xFF) << 16 |
                               static_cast<Pixel>((y * 5) & 0xFF) << 8 |
                               static_cast<Pixel>((x ^ y) & 0xFF));
  return picture;
}

TEST(PngFile, WritesEveryPixelAsLibpngReadsIt) {
  support::TemporaryDirectory directory("vorpax-png");
  const std::string path = (directory.path() / "out.png").string();
  const Picture picture = gradient(123, 45);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  std::string error;
  // Not an ASSERT: after a failed write the test must still reach the close below.
  EXPECT_TRUE(writePng(fd, picture, error)) << error;
  ::close(fd);
  const std::optional<Picture> back = readPng(path);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->width, 123);
  EXPECT_EQ(back->height, 45);
  EXPECT_TRUE(back->pixels == picture.pixels);
}

TEST(PngFile, NumberedNamesNeverOverwrite) {
  support::TemporaryDirectory directory("vorpax-png");
  const std::string dir = directory.path().string();
  std::string error;
  EXPECT_EQ(saveNumberedPng(gradient(4, 3), dir, "vorpax", error), dir + "/vorpax-0001.png");
  EXPECT_EQ(saveNumberedPng(gradient(5, 3), dir, "vorpax", error), dir + "/vorpax-0002.png");
  // A name taken by another file is passed over, and that file kept.
  { std::ofstream(directory.path() / "vorpax-0003.png") << "kept"; }
  EXPECT_EQ(saveNumberedPng(gradient(6, 3), dir, "vorpax", error), dir + "/vorpax-0004.png");
  EXPECT_EQ(fs::file_size(directory.path() / "vorpax-0003.png"), 4u);
  // The widths 4, 5 and 6 tell the saved files apart, so an overwritten one would show here.
  EXPECT_EQ(readPng(dir + "/vorpax-0001.png")->width, 4);
  EXPECT_EQ(readPng(dir + "/vorpax-0002.png")->width, 5);
  EXPECT_EQ(readPng(dir + "/vorpax-0004.png")->width, 6);
}

TEST(PngFile, AFailedSaveLeavesNoFile) {
  support::TemporaryDirectory directory("vorpax-png");
  std::string error;
  const std::string missing = (directory.path() / "no-such-folder").string();
  EXPECT_FALSE(saveNumberedPng(gradient(4, 3), missing, "vorpax", error));
  EXPECT_NE(error.find("no-such-folder"), std::string::npos) << error;
  // An empty picture is refused after the name was taken: the name is given back.
  error.clear();
  EXPECT_FALSE(saveNumberedPng(Picture{}, directory.path().string(), "vorpax", error));
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(fs::is_empty(directory.path()));
}

}  // namespace
}  // namespace vorpax
