#include "window/window_overlay.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace vorpax {
namespace {

ScreenCopy screenOf(int width) {
  ScreenCopy screen;
  screen.width = width;
  for (int i = 0; i < kScreenRows * width; ++i)
    screen.cells[static_cast<std::size_t>(i)] = Cell{'x', 0x4E};
  screen.cursorShown = true;
  screen.border = 3;
  return screen;
}

std::string rowText(const ScreenCopy& screen, int row) {
  std::string text;
  for (int column = 0; column < screen.width; ++column)
    text +=
        static_cast<char>(screen.cells[static_cast<std::size_t>(row * screen.width + column)].code);
  return text;
}

std::string allText(const ScreenCopy& screen) {
  std::string text;
  for (int row = 0; row < kScreenRows; ++row)
    text += rowText(screen, row) + "\n";
  return text;
}

TEST(WindowOverlay, NoneLeavesTheScreenAsItIs) {
  const ScreenCopy screen = screenOf(40);
  const ScreenCopy shown = overlaid(screen, WindowOverlay::None, SoundLevel{});
  EXPECT_EQ(shown.cells, screen.cells);
  EXPECT_TRUE(shown.cursorShown);
}

// The pause's box: PAUSED in yellow on blue inside a white double line,
// centred on the screen; the cells around it and the border are the
// program's, and its cursor is hidden meanwhile.
TEST(WindowOverlay, PausedShowsACentredBoxOverTheScreen) {
  for (int width : {40, 80}) {
    const ScreenCopy screen = screenOf(width);
    const ScreenCopy shown = overlaid(screen, WindowOverlay::Paused, SoundLevel{});
    EXPECT_FALSE(shown.cursorShown);
    EXPECT_EQ(shown.border, 3);
    int top = -1;
    for (int row = 0; row < kScreenRows && top < 0; ++row)
      if (rowText(shown, row).find("PAUSED") != std::string::npos) top = row - 1;
    ASSERT_GT(top, 0) << allText(shown);
    const std::string frame = rowText(shown, top);
    const std::size_t left = frame.find(static_cast<char>(201));
    const std::size_t right = frame.find(static_cast<char>(187));
    ASSERT_NE(left, std::string::npos) << allText(shown);
    ASSERT_NE(right, std::string::npos) << allText(shown);
    // As far from the left edge as from the right, within a column.
    EXPECT_LE(std::abs(static_cast<int>(left) - (width - 1 - static_cast<int>(right))), 1);
    EXPECT_EQ(rowText(shown, top + 2).find("Any key goes on"), left + 2) << allText(shown);
    EXPECT_EQ(rowText(shown, top + 3)[left], static_cast<char>(200));
    const Cell word = shown.cells[static_cast<std::size_t>(
        (top + 1) * width + static_cast<int>(rowText(shown, top + 1).find("PAUSED")))];
    EXPECT_EQ(word.attribute, 0x1E);
    EXPECT_EQ(shown.cells[static_cast<std::size_t>(top * width) + left].attribute, 0x1F);
    // Outside the box, the program's cells.
    EXPECT_EQ(shown.cells[0], (Cell{'x', 0x4E}));
    EXPECT_EQ(shown.cells[static_cast<std::size_t>(top * width) + left - 1], (Cell{'x', 0x4E}));
    EXPECT_EQ(rowText(shown, top + 4), rowText(screen, top + 4));
  }
}

TEST(WindowOverlay, AWindowWithoutTheFocusSaysPausedOnly) {
  const ScreenCopy shown = overlaid(screenOf(40), WindowOverlay::Unfocused, SoundLevel{});
  const std::string text = allText(shown);
  EXPECT_NE(text.find("PAUSED"), std::string::npos) << text;
  EXPECT_EQ(text.find("key"), std::string::npos) << text;
}

// The page of the window's keys fits the 40 columns and names every key the
// window takes, the gamepad's buttons, and the speaker's level now.
TEST(WindowOverlay, TheKeysPageNamesTheWindowsKeysAndTheSoundLevel) {
  struct Case {
    SoundLevel sound;
    const char* line;
  };
  for (const Case& c : {Case{SoundLevel{}, "Sound level 10 of 10"},
                        Case{SoundLevel{3, false}, "Sound level 3 of 10"},
                        Case{SoundLevel{3, true}, "Sound off (Ctrl+F8 turns it on)"}}) {
    const ScreenCopy shown = overlaid(screenOf(40), WindowOverlay::WindowKeys, c.sound);
    const std::string text = allText(shown);
    for (const char* word :
         {"Pause", "Ctrl+Pause", "Alt+Enter", "Ctrl+F11", "Print Screen", "Ctrl+F12", "Ctrl+F9",
          "F10", "Ctrl+F8", "F11", "D-pad", "A, R trigger", "Start", "Escape",
          "Any key closes this page", c.line}) {
      EXPECT_NE(text.find(word), std::string::npos) << word << "\n" << text;
    }
    // Framed on the whole width, from the top row down.
    EXPECT_EQ(shown.cells[0].code, 201);
    EXPECT_EQ(shown.cells[39].code, 187);
  }
}

}  // namespace
}  // namespace vorpax
