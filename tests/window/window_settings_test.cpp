/*
 * Checks how the window's settings are located, parsed, written as text, loaded and saved. The
 * path and parse tests work on plain strings, while the load and save tests use a temporary
 * directory of their own. Parsing starts from the defaults (Fit, volume 10, not muted) and changes
 * just what a line validly sets, so a bad file costs the player a setting and no error. Writing
 * and parsing are held together by a round trip, so a change to the text format has to be made on
 * both sides.
 */
#include "window/window_settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/temporary_directory.h"

namespace vorpax {
namespace {

namespace fs = std::filesystem;

// Gives the file's raw bytes, so that a test can compare the exact text and not just what the
// parser makes of it. A file that cannot be opened gives an empty string.
std::string contentOf(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(WindowSettings, ThePathFollowsTheConfigurationDirectoryElseTheHome) {
  EXPECT_EQ(windowSettingsPath("/x/config", "/home/p"), "/x/config/vorpax/window.conf");
  EXPECT_EQ(windowSettingsPath(nullptr, "/home/p"), "/home/p/.config/vorpax/window.conf");
  // A relative or empty configuration directory is ignored, as the XDG rules say.
  EXPECT_EQ(windowSettingsPath("config", "/home/p"), "/home/p/.config/vorpax/window.conf");
  EXPECT_EQ(windowSettingsPath("", "/home/p"), "/home/p/.config/vorpax/window.conf");
  // With neither directory usable there is no path at all, rather than one relative to the working
  // directory.
  EXPECT_EQ(windowSettingsPath(nullptr, nullptr), std::nullopt);
  EXPECT_EQ(windowSettingsPath("", ""), std::nullopt);
}

// The name becomes the end of the test's name, so it must be unique and hold just letters, digits
// or underscores.
struct ParseCase {
  const char* name;
  const char* text;
  WindowSettings settings;
};

class WindowSettingsParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(WindowSettingsParse, ReadsWhatItUnderstandsAndKeepsTheDefaultsElse) {
  EXPECT_EQ(parseWindowSettings(GetParam().text), GetParam().settings);
}

// Each line is judged by itself: "scale=blur" leaves Fit, yet "volume=2" after it still counts. A
// bad value is dropped whole, neither clamped nor cut: 11 gives the default 10, and "7x" is not
// read as 7.
INSTANTIATE_TEST_SUITE_P(
    Texts, WindowSettingsParse,
    ::testing::Values(
        ParseCase{"Empty", "", WindowSettings{}},
        ParseCase{"All", "scale=whole\nvolume=3\nmuted=1\n", {ScaleMode::Whole, 3, true}},
        ParseCase{"Scanlines", "scale=scanlines", {ScaleMode::Scanlines, 10, false}},
        ParseCase{"SpacesAndCarriageReturns",
                  " scale = whole \r\nvolume= 0\r\n",
                  {ScaleMode::Whole, 0, false}},
        ParseCase{"UnknownNamesPassedOver", "colour=red\nvolume=7\n", {ScaleMode::Fit, 7, false}},
        ParseCase{"VolumeOutOfRange", "volume=11\n", WindowSettings{}},
        ParseCase{"VolumeNegative", "volume=-1\n", WindowSettings{}},
        ParseCase{"VolumeNotANumber", "volume=7x\nmuted=yes\n", WindowSettings{}},
        ParseCase{"UnknownMode", "scale=blur\nvolume=2\n", {ScaleMode::Fit, 2, false}},
        ParseCase{"Garbage", "\x01\x02\xff\n===\nscale\n", WindowSettings{}}),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

TEST(WindowSettings, WhatIsWrittenReadsBackTheSame) {
  for (ScaleMode mode : {ScaleMode::Fit, ScaleMode::Whole, ScaleMode::Scanlines}) {
    // Both ends of the range and the middle; just 5 is muted, so both values of the flag are
    // written in each mode.
    for (int volume : {0, 5, kVolumeSteps}) {
      const WindowSettings settings{mode, volume, volume == 5};
      EXPECT_EQ(parseWindowSettings(windowSettingsText(settings)), settings);
    }
  }
}

TEST(WindowSettings, AMissingOrUnreadableFileGivesTheDefaults) {
  support::TemporaryDirectory dir;
  EXPECT_EQ(loadWindowSettings((dir.path() / "none" / "window.conf").string()), WindowSettings{});
  EXPECT_EQ(loadWindowSettings(dir.path().string()), WindowSettings{});
  const fs::path large = dir.path() / "large.conf";
  // The stream is a temporary, closed at the end of this statement, so all 8201 bytes are on disk
  // before the load. The valid first line must not count either: an oversized file is refused
  // whole, not read up to a limit.
  std::ofstream(large) << "volume=3\n" << std::string(8192, '#');
  EXPECT_EQ(loadWindowSettings(large.string()), WindowSettings{});
}

// The directory is made when missing, the file replaced whole, and no
// temporary file is left beside it.
TEST(WindowSettings, SavingMakesTheDirectoryAndReplacesTheFileWhole) {
  support::TemporaryDirectory dir;
  const fs::path path = dir.path() / "config" / "vorpax" / "window.conf";
  std::string cause;
  ASSERT_TRUE(saveWindowSettings(path.string(), {ScaleMode::Scanlines, 4, false}, cause)) << cause;
  EXPECT_EQ(contentOf(path), "scale=scanlines\nvolume=4\nmuted=0\n");
  ASSERT_TRUE(saveWindowSettings(path.string(), {ScaleMode::Whole, 9, true}, cause)) << cause;
  EXPECT_EQ(loadWindowSettings(path.string()), (WindowSettings{ScaleMode::Whole, 9, true}));
  int files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(path.parent_path()))
    ++files;
  EXPECT_EQ(files, 1);
}

// A save that cannot replace the file fails with the reason and leaves
// nothing behind: the path is a directory, or its directory is a file.
TEST(WindowSettings, AFailedSaveLeavesNothingBehind) {
  support::TemporaryDirectory dir;
  const fs::path folder = dir.path() / "window.conf";
  fs::create_directory(folder);
  std::string cause;
  EXPECT_FALSE(saveWindowSettings(folder.string(), {ScaleMode::Whole, 2, false}, cause));
  // The system's own text for the error of putting a file in a directory's place.
  EXPECT_EQ(cause, "Is a directory");
  const fs::path file = dir.path() / "file";
  std::ofstream(file) << "scale=whole\n";
  EXPECT_FALSE(saveWindowSettings((file / "window.conf").string(), {}, cause));
  EXPECT_FALSE(cause.empty());
  EXPECT_EQ(contentOf(file), "scale=whole\n");
  int entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path()))
    ++entries;
  // The folder and the file made above; a leftover temporary file beside them would be a third.
  EXPECT_EQ(entries, 2);
}

}  // namespace
}  // namespace vorpax
