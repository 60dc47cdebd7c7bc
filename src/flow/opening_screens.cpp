#include "flow/opening_screens.h"

#include <array>

#include "console/line_input.h"
#include "console/sound.h"
#include "console/text_screen.h"

namespace vorpax {

namespace {

constexpr int kEscape = 27;
constexpr int kSpace = 32;

// Polls until a key comes, with a trap check between the polls; returns it.
Text pollUntilKey(Console& console) {
  for (;;) {
    Text key = pollKey(console);
    if (!key.empty()) return key;
    trapCheck(console);
  }
}

// Prints n empty texts: n rows left empty.
void emptyRows(TextScreen& screen, int n) {
  for (int i = 0; i < n; ++i)
    printText(screen, "");
}

// One row of the banner box: left code, 21 inner characters, right code.
Text boxRow(int left, const Text& inner, int right) {
  return charText(left) + inner + charText(right);
}

void boxRowAt(TextScreen& screen, int row, const Text& codes) {
  locate(screen, row, 9, 0);
  printText(screen, codes);
}

// The page's texts in printing order. The long ones are laid out in pieces of 40
// so that the screen's wrap starts every row with a whole word.
const std::array<Text, 12> kInstructionTexts = {
    "Press any key to start game...",
    "               Vorpax",
    "",
    "  You are the reverse arrow (It is      "
    "supposed to be a fighter with rakish    "
    "inverse swept wings).",
    "",
    "  Your mission is to zap the invading   "
    "Horde ships in your path. The Horde is  "
    "a huge mass of drone ships that is try- "
    "ing to get past the imperial fleet and  "
    "into the rich homeworld systems.",
    "",
    "  The Horde ships are unpredictable.    "
    "Some are Ghost ships. These will take   "
    "more than one hit or will vanish upon   "
    "being hit without a score increment.",
    "",
    "  The controls are simple: up and down  "
    "cursor control arrow keys for up and    "
    "down movement. F1 to fire.",
    "",
    "  Good hunting",
};

// The four answers that ask for the page, compared exactly (length and codes).
bool wantsInstructions(const Text& answer) {
  return answer == "Y" || answer == "YES" || answer == "y" || answer == "yes";
}

}  // namespace

void showCredits(Console& console) {
  TextScreen& screen = console.screen;
  const Text rule = repeatText(205, 80);  // fills the row: its line end leaves no empty row

  clearScreen(screen);
  printText(screen, rule);
  tabTo(screen, 34);
  printText(screen, "VORPAX  #5103-B");
  setColour(screen, 23, 0, 0);
  emptyRows(screen, 2);
  tabTo(screen, 39);
  printText(screen, "LHSC");
  setColour(screen, 7, 0, 0);
  emptyRows(screen, 2);
  tabTo(screen, 25);
  printText(screen, "LAKEVIEW HOBBY SOFTWARE CIRCLE");
  emptyRows(screen, 2);
  tabTo(screen, 19);
  printText(screen, "p.o. box 77310, brindlewood, west arvona 60917");
  printText(screen, rule);
  emptyRows(screen, 5);
  tabTo(screen, 28);
  printText(screen, "PRESS ANY KEY TO CONTINUE");

  pollUntilKey(console);  // any key, whatever it is
}

void showBanner(Console& console) {
  TextScreen& screen = console.screen;
  const Text line = repeatText(205, 21);

  clearScreen(screen);
  hideKeyLine(screen);
  setScreenMode(screen);
  setColour(screen, 15, 0, 0);
  setWidth(screen, 40);
  clearScreen(screen);
  locate(screen, 5, 19);
  printText(screen, "QRT");
  locate(screen, 7, 8, 0);
  printText(screen, "General  utility  programs");
  setColour(screen, 9, 0);
  boxRowAt(screen, 10, boxRow(213, line, 184));
  boxRowAt(screen, 11, boxRow(179, "       VORPAX        ", 179));
  boxRowAt(screen, 12, boxRow(179, repeatText(32, 21), 179));
  boxRowAt(screen, 13, boxRow(179, "     Version  1B     ", 179));
  beep(console);
  boxRowAt(screen, 14, boxRow(212, line, 190));
  setColour(screen, 15, 0);
  locate(screen, 17, 7, 0);
  printText(screen, "FEBRUARY 03,1982   QRT-2-9-D ");
  setColour(screen, 9, 0);
  locate(screen, 23, 6, 0);
  printText(screen, "Press space bar to continue...");

  // Throw away what was typed before: everything up to the first empty poll.
  while (!pollKey(console).empty())
    trapCheck(console);
  trapCheck(console);
  // Then only the one-character keys space and Escape go on.
  for (;;) {
    Text key = pollUntilKey(console);
    if (key == charText(kSpace) || key == charText(kEscape)) return;
    trapCheck(console);
  }
}

bool askInstructions(Console& console) {
  clearScreen(console.screen);
  return wantsInstructions(inputLine(console, "DO YOU WANT INSTRUCTIONS"));
}

void showInstructions(Console& console) {
  TextScreen& screen = console.screen;
  clearScreen(screen);
  // Ctrl-T at the question may have put the function-key legend on row 25, where
  // locate would refuse the cursor; the page needs the row, so the legend goes.
  hideKeyLine(screen);
  locate(screen, 25, 1);
  for (const Text& text : kInstructionTexts)
    printText(screen, text);
  waitKey(console);  // any key; no flush, so a key typed ahead ends the page at once
}

}  // namespace vorpax
