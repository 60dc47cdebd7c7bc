/*
 * Draws a centred message box into a copy of the screen, leaving the caller's screen as it was.
 * overlaid asks linesOf for the text, sizes the box to hold it, and writes borders, blanks and
 * text cell by cell through put, which drops what falls off the screen. With no lines to show, the
 * copy goes back unchanged, cursor included.
 */
#include "window/window_overlay.h"

#include <algorithm>
#include <string>
#include <vector>

namespace vorpax {
namespace {

constexpr std::uint8_t kBoxColour = 0x1F;      // white on blue
constexpr std::uint8_t kHeadingColour = 0x1E;  // yellow on blue

// A line of a box; a heading is centred and yellow.
struct BoxLine {
  std::string text;
  bool heading = false;
};

// Built once and shared by later calls, so linesOf copies it before adding the sound line and the
// closing line.
const std::vector<BoxLine>& windowKeysPage() {
  static const std::vector<BoxLine> page = {
      {"THE WINDOW'S OWN KEYS", true},
      {""},
      {"Pause         hold the game"},
      {"Ctrl+Pause    Ctrl-Break"},
      {"Alt+Enter     fullscreen"},
      {"Ctrl+F11      next scale mode"},
      {"Print Screen  screenshot (Ctrl+F12)"},
      {"Ctrl+F9  F10  sound quieter  louder"},
      {"Ctrl+F8       sound off and on"},
      {"F11           this page"},
      {""},
      {"THE GAMEPAD", true},
      {""},
      {"D-pad, stick  Up and Down"},
      {"A, R trigger  F1"},
      {"Start         Enter"},
      {"B             Escape"},
      {"Any button    goes on where the game"},
      {"              waits for a key"},
      {"Names and numbers need the keyboard."},
      {""},
  };
  return page;
}

std::string soundLine(SoundLevel sound) {
  if (sound.muted) return "Sound off (Ctrl+F8 turns it on)";
  return "Sound level " + std::to_string(sound.level) + " of " + std::to_string(kLoudestSoundLevel);
}

std::vector<BoxLine> linesOf(WindowOverlay overlay, SoundLevel sound) {
  switch (overlay) {
    case WindowOverlay::None:
      return {};
    case WindowOverlay::Paused:
      return {{"PAUSED", true}, {"Any key goes on", true}};
    case WindowOverlay::Unfocused:
      return {{"PAUSED", true}};
    case WindowOverlay::WindowKeys: {
      std::vector<BoxLine> lines = windowKeysPage();
      lines.push_back({soundLine(sound)});
      lines.push_back({"Any key closes this page", true});
      return lines;
    }
  }
  // Reached only by a value outside the enumerators, which then draws no box.
  return {};
}

void put(ScreenCopy& screen, int row, int column, std::uint8_t code, std::uint8_t attribute) {
  // A box larger than the screen gets a negative left or top in overlaid; the cells outside are
  // dropped here, before the index is worked out.
  if (row < 0 || row >= kScreenRows || column < 0 || column >= screen.width) return;
  screen.cells[static_cast<std::size_t>(row * screen.width + column)] = Cell{code, attribute};
}

}  // namespace

ScreenCopy overlaid(const ScreenCopy& screen, WindowOverlay overlay, SoundLevel sound) {
  ScreenCopy shown = screen;
  const std::vector<BoxLine> lines = linesOf(overlay, sound);
  if (lines.empty()) return shown;
  shown.cursorShown = false;
  // A double-lined box around the lines, a blank column on each side, centred.
  std::size_t longest = 0;
  for (const BoxLine& line : lines)
    longest = std::max(longest, line.text.size());
  // The page's longest lines have 36 characters, so 38 leaves a blank on each side, and with its
  // borders the box takes 40 columns. The other boxes are measured: "Any key goes on" has 15
  // characters, which gives 17.
  const int inner = overlay == WindowOverlay::WindowKeys ? 38 : static_cast<int>(longest) + 2;
  const int height = static_cast<int>(lines.size()) + 2;
  const int left = (shown.width - (inner + 2)) / 2;
  const int top = (kScreenRows - height) / 2;
  for (int row = 0; row < height; ++row) {
    const bool edge = row == 0 || row == height - 1;
    const std::uint8_t leftCode = row == 0 ? 201 : row == height - 1 ? 200 : 186;
    const std::uint8_t rightCode = row == 0 ? 187 : row == height - 1 ? 188 : 186;
    put(shown, top + row, left, leftCode, kBoxColour);
    put(shown, top + row, left + inner + 1, rightCode, kBoxColour);
    for (int column = 1; column <= inner; ++column)
      put(shown, top + row, left + column, edge ? 205 : ' ', kBoxColour);
    if (edge) continue;
    const BoxLine& line = lines[static_cast<std::size_t>(row - 1)];
    const int length = static_cast<int>(line.text.size());
    // An odd blank goes to the left of a heading: PAUSED in 17 columns starts at (17 - 6 + 1) / 2
    // = 6 and leaves 5 after it.
    const int start = line.heading ? (inner - length + 1) / 2 : 1;
    // Text stops at the last inner column, so a line too long for the box is cut before it reaches
    // the right border.
    for (int i = 0; i < length && start + i < inner; ++i) {
      put(shown, top + row, left + 1 + start + i,
          static_cast<std::uint8_t>(line.text[static_cast<std::size_t>(i)]),
          line.heading ? kHeadingColour : kBoxColour);
    }
  }
  return shown;
}

}  // namespace vorpax
