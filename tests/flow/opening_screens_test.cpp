#include "flow/opening_screens.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "console/fatal_error.h"
#include "flow_fixture.h"

namespace vorpax::testing {
namespace {

// What one cell should hold.
struct Expected {
  std::uint8_t code = ' ';
  std::uint8_t attribute = 0x07;
};

// A whole screen of expected cells, filled with blanks in one attribute, with
// texts placed into it; compared cell by cell.
class ExpectedScreen {
 public:
  ExpectedScreen(int width, std::uint8_t blankAttribute) : width_(width) {
    cells_.assign(static_cast<std::size_t>(25 * width), Expected{' ', blankAttribute});
  }
  void put(int row, int column, const Text& text, std::uint8_t attribute) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      at(row, column + static_cast<int>(i)) = {static_cast<std::uint8_t>(text[i]), attribute};
    }
  }
  void paint(int row, int fromColumn, int toColumn, std::uint8_t attribute) {
    for (int c = fromColumn; c <= toColumn; ++c)
      at(row, c).attribute = attribute;
  }
  void check(const TextScreen& screen) const {
    ASSERT_EQ(screen.width, width_);
    int wrong = 0;
    for (int r = 1; r <= 25; ++r) {
      for (int c = 1; c <= width_; ++c) {
        const Expected& e = cells_[index(r, c)];
        const Cell& got = cellAt(screen, r, c);
        if (got.code != e.code || got.attribute != e.attribute) {
          if (++wrong <= 10) {
            ADD_FAILURE() << "row " << r << " column " << c << ": code " << int(got.code)
                          << " attribute " << int(got.attribute) << ", expected code "
                          << int(e.code) << " attribute " << int(e.attribute);
          }
        }
      }
    }
    EXPECT_EQ(wrong, 0);
  }

 private:
  std::size_t index(int row, int column) const {
    return static_cast<std::size_t>((row - 1) * width_ + (column - 1));
  }
  Expected& at(int row, int column) { return cells_[index(row, column)]; }

  int width_;
  std::vector<Expected> cells_;
};

// Leftovers of whatever the console showed before: every screen starts by clearing.
void scribble(TextScreen& screen) {
  for (Cell& cell : screen.cells)
    cell = {'#', 0x4E};
}

class OpeningScreensTest : public FlowTest {};

// ---- Credits ----

TEST_F(OpeningScreensTest, CreditsRowsColumnsAndAttributesAt80Columns) {
  scribble(console.screen);
  type('k');
  showCredits(console);

  const Text rule = repeatText(205, 80);
  ExpectedScreen expected(80, 0x07);
  expected.put(1, 1, rule, 0x07);
  expected.put(2, 34, "VORPAX  #5103-B", 0x07);
  expected.paint(5, 1, 38, 0x87);  // the tab's blanks are printed in the blinking colour
  expected.put(5, 39, "LHSC", 0x87);
  expected.put(8, 25, "LAKEVIEW HOBBY SOFTWARE CIRCLE", 0x07);
  expected.put(11, 19, "p.o. box 77310, brindlewood, west arvona 60917", 0x07);
  expected.put(12, 1, rule, 0x07);
  expected.put(18, 28, "PRESS ANY KEY TO CONTINUE", 0x07);
  expected.check(console.screen);

  EXPECT_EQ(console.screen.cursorRow, 19);
  EXPECT_EQ(console.screen.cursorColumn, 1);
  EXPECT_EQ(console.screen.foreground, 7);
  EXPECT_EQ(console.screen.background, 0);
  EXPECT_EQ(console.screen.border, 0);
  EXPECT_TRUE(pacer.exhausted());
}

struct AnyKey {
  const char* name;
  KeyEvent event;
};
const AnyKey kAnyKeys[] = {
    {"F1", kF1},       {"CursorDown", kCursorDown}, {"Escape", kEscape},
    {"Enter", kEnter}, {"a", charKey('a')},         {"AltD", functionKey(0x20, 0x20)},
};

class AnyKeyTest : public OpeningScreensTest, public ::testing::WithParamInterface<AnyKey> {};

void PrintTo(const AnyKey& key, std::ostream* os) {
  *os << key.name;
}

std::string anyKeyName(const ::testing::TestParamInfo<AnyKey>& info) {
  return info.param.name;
}

TEST_P(AnyKeyTest, CreditsEndOnAnyKeyAndTakeOnlyThatOne) {
  type(GetParam().event);
  type('z');  // still in the script: the credits waited for one key only
  showCredits(console);
  EXPECT_EQ(keysWaiting(), 0u);
  EXPECT_FALSE(pacer.exhausted());
}

TEST_F(OpeningScreensTest, KeyTypedWhileTheCreditsAreDrawnEndsThemAtOnce) {
  typeAhead(kF1);
  typeAhead('q');
  showCredits(console);          // an idle with nothing scripted would throw KeysExhausted
  EXPECT_EQ(keysWaiting(), 1u);  // no flush: the second key waits for the banner
}

// ---- Banner ----

class BannerTest : public OpeningScreensTest {
 protected:
  // The credits leave the start-up screen: 80 columns, the cursor below their text.
  BannerTest() { locate(console.screen, 19, 1); }
};

TEST_F(BannerTest, BoxRowsColumnsAndColoursAt40Columns) {
  scribble(console.screen);
  type(kSpace);
  showBanner(console);

  const Text line = repeatText(205, 21);
  ExpectedScreen expected(40, 0x0F);  // cleared in white on black
  expected.put(5, 19, "QRT", 0x0F);
  expected.put(7, 8, "General  utility  programs", 0x0F);
  expected.put(10, 9, "\xD5" + line + "\xB8", 0x09);
  expected.put(11, 9, "\xB3       VORPAX        \xB3", 0x09);
  expected.put(12, 9, "\xB3" + repeatText(32, 21) + "\xB3", 0x09);
  expected.put(13, 9, "\xB3     Version  1B     \xB3", 0x09);
  expected.put(14, 9, "\xD4" + line + "\xBE", 0x09);
  expected.put(17, 7, "FEBRUARY 03,1982   QRT-2-9-D ", 0x0F);
  expected.put(23, 6, "Press space bar to continue...", 0x09);
  expected.check(console.screen);

  const TextScreen& s = console.screen;
  EXPECT_EQ(s.cursorRow, 24);
  EXPECT_EQ(s.cursorColumn, 1);
  EXPECT_FALSE(s.cursorVisible);
  EXPECT_FALSE(s.legendShown);
  EXPECT_EQ(s.foreground, 9);
  EXPECT_EQ(s.background, 0);
  EXPECT_EQ(s.border, 0);
  EXPECT_TRUE(s.colourTextMode);
}

TEST_F(BannerTest, BannerHidesTheLegendAndTheCursor) {
  showKeyLine(console.screen);
  locate(console.screen, std::nullopt, std::nullopt, 1);
  type(kEscape);
  showBanner(console);
  EXPECT_FALSE(console.screen.legendShown);
  EXPECT_FALSE(console.screen.cursorVisible);
  EXPECT_EQ(text(25, 1, 40), repeatText(32, 40));
}

TEST_F(BannerTest, BeepSoundsBetweenTheVersionRowAndTheBottomRow) {
  int bells = 0;
  speaker.onBell = [&] {
    ++bells;
    EXPECT_EQ(text(13, 9, 23), "\xB3     Version  1B     \xB3");
    EXPECT_EQ(text(14, 9, 23), repeatText(32, 23));
    EXPECT_EQ(text(17, 7, 8), repeatText(32, 8));
  };
  type(kSpace);
  showBanner(console);
  EXPECT_EQ(bells, 1);
  EXPECT_EQ(formatSoundLog(speaker.log.events), "beep 0\n");
}

TEST_F(BannerTest, KeysTypedBeforeAndWhileDrawingAreFlushed) {
  // Typed on the credits screen after the key that ended it, space and Escape among them.
  typeAhead(kSpace);
  typeAhead(kEscape);
  typeAhead('x');
  speaker.onBell = [&] { typeAhead(kSpace); };  // typed while the box is drawn
  type('a');
  type(kSpace);  // the first key after the flush that can end the screen
  type('b');
  showBanner(console);
  EXPECT_EQ(keysWaiting(), 0u);
  EXPECT_FALSE(pacer.exhausted());  // 'b' was never needed
}

class BannerEnding : public BannerTest, public ::testing::WithParamInterface<AnyKey> {};

TEST_P(BannerEnding, OnlyTheOneCharacterKeysSpaceAndEscapeEndTheWait) {
  const KeyEvent ignored[] = {
      kEnter,
      charKey('a'),
      charKey('Y'),
      kF1,
      kCursorDown,
      functionKey(0x20, 32),  // Alt-D: 0, 32 is not the space bar
      functionKey(0x01, 27),  // an extended key whose code is 27 is not Escape
      charKey(0),
  };
  for (const KeyEvent& key : ignored)
    type(key);
  type(GetParam().event);
  type('z');
  showBanner(console);
  EXPECT_EQ(keysWaiting(), 0u);
  EXPECT_FALSE(pacer.exhausted());  // ended by the ending key, not earlier or later
}

INSTANTIATE_TEST_SUITE_P(Keys, BannerEnding,
                         ::testing::Values(AnyKey{"Space", kSpace}, AnyKey{"Escape", kEscape}),
                         anyKeyName);

TEST_F(BannerTest, PollingLoopsRunTrapChecksBetweenThePolls) {
  // A trap armed here (the game never does) shows that the waits check traps.
  int entered = 0;
  armTrap(console.keyboard, TrapKey::F1, [&] { ++entered; });
  typeAhead('x');
  type(kF1);  // consumed by the trap, never a key of the queue
  type(kSpace);
  showBanner(console);
  EXPECT_EQ(entered, 1);
  resetTraps(console.keyboard);
}

// ---- Instructions question ----

struct AnswerCase {
  const char* typed;
  bool shows;
};

const AnswerCase kAnswers[] = {
    {"Y", true},       {"YES", true},  {"y", true},     {"yes", true},
    {"  yes  ", true},  // line input removes the blanks around the answer
    {"\"YES\"", true},  // and the quotes around a quoted one
    {"Yes", false},    {"yES", false}, {"yess", false}, {"ye", false},
    {"", false},       {"N", false},   {"no", false},   {"Y ES", false},
};

void PrintTo(const AnswerCase& c, std::ostream* os) {
  *os << '"' << c.typed << '"';
}

// A test name that spells the answer: its letters, "Blank" and "Quote" for the others.
std::string answerName(const ::testing::TestParamInfo<AnswerCase>& info) {
  std::string name;
  for (const char* p = info.param.typed; *p; ++p) {
    if (std::isalnum(static_cast<unsigned char>(*p)))
      name += *p;
    else if (*p == ' ')
      name += "Blank";
    else if (*p == '"')
      name += "Quote";
    else
      name += "_";
  }
  return name.empty() ? "Empty" : name;
}

class InstructionsAnswers : public OpeningScreensTest,
                            public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(InstructionsAnswers, OnlyTheFourAnswersAskForThePageAndTheQuestionIsAskedOnce) {
  const AnswerCase& c = GetParam();
  bannerScreen();
  scribble(console.screen);
  typeLine(c.typed);
  typeLine("SECOND");  // would answer a second question
  EXPECT_EQ(askInstructions(console), c.shows);
  EXPECT_EQ(trimmed(1), trimRight(Text("DO YOU WANT INSTRUCTIONS? ") + c.typed));
  for (int r = 2; r <= 25; ++r)
    EXPECT_TRUE(blankRow(r)) << r;
  EXPECT_EQ(cell(1, 1).attribute, 0x09);
  EXPECT_EQ(cell(25, 40).attribute, 0x09);  // cleared in the colour in force
  EXPECT_FALSE(pacer.exhausted());
}

INSTANTIATE_TEST_SUITE_P(Answers, InstructionsAnswers, ::testing::ValuesIn(kAnswers), answerName);

// ---- Instructions page ----

// The finished page, row by row, as the texts roll up from row 25.
const std::array<const char*, 25> kPage = {
    "",
    "               Vorpax",
    "",
    "  You are the reverse arrow (It is      ",
    "supposed to be a fighter with rakish    ",
    "inverse swept wings).",
    "",
    "  Your mission is to zap the invading   ",
    "Horde ships in your path. The Horde is  ",
    "a huge mass of drone ships that is try- ",
    "ing to get past the imperial fleet and  ",
    "into the rich homeworld systems.",
    "",
    "  The Horde ships are unpredictable.    ",
    "Some are Ghost ships. These will take   ",
    "more than one hit or will vanish upon   ",
    "being hit without a score increment.",
    "",
    "  The controls are simple: up and down  ",
    "cursor control arrow keys for up and    ",
    "down movement. F1 to fire.",
    "",
    "  Good hunting",
    "",
    "Press any key to start game...",
};

void checkPage(const TextScreen& screen) {
  for (int r = 1; r <= 25; ++r) {
    Text expected = kPage[static_cast<std::size_t>(r - 1)];
    expected.resize(40, ' ');
    EXPECT_EQ(rowText(screen, r), expected) << "row " << r;
    for (int c = 1; c <= 40; ++c) {
      ASSERT_EQ(cellAt(screen, r, c).attribute, 0x09) << "row " << r << " column " << c;
    }
  }
  EXPECT_EQ(screen.cursorRow, 24);
  EXPECT_EQ(screen.cursorColumn, 1);
}

TEST_P(AnyKeyTest, InstructionsPageRollsUpIntoPlaceAndEndsOnAnyKey) {
  bannerScreen();
  scribble(console.screen);
  type(GetParam().event);
  type('z');
  showInstructions(console);
  checkPage(console.screen);
  EXPECT_EQ(keysWaiting(), 0u);
  EXPECT_FALSE(pacer.exhausted());
}

INSTANTIATE_TEST_SUITE_P(Keys, AnyKeyTest, ::testing::ValuesIn(kAnyKeys), anyKeyName);

TEST_F(OpeningScreensTest, KeyTypedAheadEndsTheInstructionsPageAtOnce) {
  bannerScreen();
  typeAhead('x');
  showInstructions(console);  // no flush before the wait
  checkPage(console.screen);
}

TEST_F(OpeningScreensTest, LegendSwitchedOnAtTheQuestionMakesRoomForThePage) {
  bannerScreen();
  hideKeyLine(console.screen);
  type(kCtrlT);  // the line editor's legend key
  typeLine("YES");
  type('k');
  ASSERT_TRUE(askInstructions(console));
  ASSERT_TRUE(console.screen.legendShown);
  showInstructions(console);  // the page's locate(25, 1) needs row 25 free of the legend
  EXPECT_FALSE(console.screen.legendShown);
  checkPage(console.screen);
}

}  // namespace
}  // namespace vorpax::testing
