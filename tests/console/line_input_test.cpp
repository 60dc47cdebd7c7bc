/*
 * Runs inputLine and inputNumber on a console without a window and checks the answer, the rows of
 * the screen, the cursor and the beeps. A test first scripts its keys, then makes the call, which
 * reads keys until a line is accepted or a break ends it with RunEnd. Keys come either from the
 * queue, typed ahead, or one at a time from the pacer when the program waits. A recording display
 * keeps the cursor of each presentation, so the state during a wait can be checked after the call
 * has returned.
 */
#include "console/line_input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "console/program_control.h"
#include "headless/headless_platform.h"
#include "support/headless_console.h"
#include "support/keys.h"

namespace vorpax {
namespace {

using namespace keys;

// The expected rows and columns below are worked out from this width: behind the prompt "Q? " the
// first row has room for 37 characters.
constexpr int kWidth = 40;

// A to Z over and over, so a character in the wrong place usually shows. There is no blank in it,
// which makes any length a single word for the word moves.
Text letters(int n) {
  Text text;
  for (int i = 0; i < n; ++i)
    text.push_back(static_cast<char>('A' + i % 26));
  return text;
}

// Removes code 32 from the end and nothing else; a row of blanks becomes the empty text. Expected
// texts go through it too where they may end in blanks, since shown cuts the screen's side.
Text trimmed(Text text) {
  while (!text.empty() && text.back() == ' ')
    text.pop_back();
  return text;
}

// What a presentation showed of the cursor.
struct PresentedCursor {
  bool shown = false;
  CursorShape shape = CursorShape::Normal;
  int row = 1;
  int column = 1;
  // Lets EXPECT_EQ compare single cursors and whole vectors of them.
  friend bool operator==(const PresentedCursor&, const PresentedCursor&) = default;
};

// The console presents before every wait for a key: this keeps the cursor of each.
class CursorRecordingDisplay final : public Display {
 public:
  void present(const ScreenView& view) override {
    // Entries are added and never cleared, so an index counts from the start of the test, over
    // several questions if it asks several.
    presented.push_back({view.cursorShown, view.cursorShape, view.cursorRow, view.cursorColumn});
  }
  std::vector<PresentedCursor> presented;
};

// A headless console on a 40-column screen, cleared, with the cursor at row 1, column 1.
class LineInputTest : public testing::Test {
 protected:
  // googletest builds a new fixture for each test, so no screen content, keys or beeps carry over
  // from one to the next.
  LineInputTest() {
    setWidth(console.screen, kWidth);
    clearScreen(console.screen);
  }

  // Keys delivered one by one whenever the program waits for a key.
  void pressWhenIdle(const std::vector<Stroke>& strokes) {
    for (const KeyEvent& event : sequence(strokes))
      pacer.pressWhenIdle(event);
  }
  // Keys typed ahead: in the key queue already.
  void typeAhead(const std::vector<Stroke>& strokes) {
    for (const KeyEvent& event : sequence(strokes))
      console.keyboard.keyDown(event);
  }

  // Counts over the whole test, not per question, and ignores other kinds of sound.
  int beeps() const {
    return static_cast<int>(
        std::count_if(speaker.events.begin(), speaker.events.end(),
                      [](const SoundEvent& e) { return e.kind == SoundEvent::Kind::Beep; }));
  }

  // A row as shown, without its trailing blanks.
  Text shown(int row) const { return trimmed(rowText(console.screen, row)); }

  // The keys must be scripted before the call, as inputLine does not return while it waits for
  // more. When the first answer is refused, the strokes must therefore contain the second answer
  // and its Enter as well.
  Text ask(const std::vector<Stroke>& strokes, const Text& prompt = "Q") {
    pressWhenIdle(strokes);
    return inputLine(console, prompt);
  }
  Single askNumber(const std::vector<Stroke>& strokes, const Text& prompt = "Q") {
    pressWhenIdle(strokes);
    return inputNumber(console, prompt);
  }

  // Both count from 1 and tell where the next output would start.
  void expectCursor(int row, int column) const {
    EXPECT_EQ(console.screen.cursorRow, row);
    EXPECT_EQ(console.screen.cursorColumn, column);
  }

  // The order of these members matters, because C++ initialises them from top to bottom: headless
  // is built on keyboard, speaker and pacer are references into headless, and console takes all of
  // them and so comes last.
  Keyboard keyboard;
  HeadlessPlatform headless{keyboard};
  CursorRecordingDisplay display;
  RecordingSpeaker& speaker = headless.speaker;
  ScriptedPacer& pacer = headless.pacer;
  // The recording display goes in here, while the speaker, pacer, files and system come from
  // headless.
  Console console{Platform{display, speaker, pacer, *headless.files, *headless.system, headless},
                  keyboard};
};

// ---- Editing keys ----

struct EditCase {
  const char* name;
  std::vector<Stroke> keys;  // Enter follows
  // May end in blanks that the screen holds but the answer loses.
  Text line;                 // what the line holds and shows behind "Q? "
  int beeps = 0;
};

void PrintTo(const EditCase& c, std::ostream* os) {
  *os << c.name;
}

// Tab stops lie 8 apart and count from the start of the line, not from the screen column. In
// "abcdefghij" a Tab from position 1 goes to 8: overwriting turns b to h into seven blanks,
// inserting puts seven blanks before the b. At position 250 the next stop is 256, past the limit
// of 255, so the Tab beeps and changes nothing. Case RightAddsUpTo255 adds one blank to 254
// characters and beeps at the second press.
const EditCase kEditCases[] = {
    {"Typing", {"abc"}, "abc"},
    {"Overwrite", {"abcd", kLeft, kLeft, "X"}, "abXd"},
    {"InsertByIns", {"abcd", kLeft, kLeft, kInsert, "XY"}, "abXYcd"},
    {"InsertByCtrlR", {"abcd", kLeft, kLeft, ctrl('R'), "XY"}, "abXYcd"},
    {"InsTwiceOverwrites", {"abcd", kLeft, kLeft, kInsert, kInsert, "XY"}, "abXY"},
    {"Backspace", {"abcd", kLeft, kBackspace}, "abd"},
    {"BackspaceAtTheEnd", {"abcd", kBackspace, kBackspace, "x"}, "abx"},
    {"BackspaceAtTheStartDeletesUnderTheCursor", {"abcd", kHome, kBackspace}, "bcd"},
    {"BackspaceOnAnEmptyLine", {kBackspace, "a"}, "a"},
    {"Delete", {"abcd", kHome, kRight, kDelete}, "acd"},
    {"DeleteAtTheEnd", {"abcd", kDelete}, "abcd"},
    {"TabOverwrites", {"ab", kTab, "c"}, "ab      c"},
    {"TabOverwritesCharacters", {"abcdefghij", kHome, kRight, kTab}, "a       ij"},
    {"TabInserts", {"abcdefghij", kHome, kRight, kInsert, kTab}, "a       bcdefghij"},
    {"TabOnAStopGoesToTheNext", {"abcdefgh", kTab, "x"}, "abcdefgh        x"},
    {"Home", {"abc", kHome, "X"}, "Xbc"},
    {"CtrlK", {"abc", ctrl('K'), "X"}, "Xbc"},
    {"End", {"abc", kHome, kEnd, "d"}, "abcd"},
    {"CtrlN", {"abc", kHome, ctrl('N'), "d"}, "abcd"},
    {"RightAtTheEndAddsABlank", {"ab", kRight, "c"}, "ab c"},
    {"CtrlBackslashAtTheEndAddsABlank", {"ab", ctrl('\\'), "c"}, "ab c"},
    {"RightMoves", {"abc", kHome, kRight, "X"}, "aXc"},
    {"LeftAtTheStart", {"abc", kHome, kLeft, "X"}, "Xbc"},
    {"CtrlBracketMovesLeft", {"abc", ctrl(']'), "X"}, "abX"},
    {"CtrlRight", {"one two", kHome, kCtrlRight, "X"}, "one Xwo"},
    {"CtrlF", {"one two", kHome, ctrl('F'), "X"}, "one Xwo"},
    {"CtrlLeft", {"one two", kCtrlLeft, "X"}, "one Xwo"},
    {"CtrlB", {"one two", ctrl('B'), ctrl('B'), "X"}, "Xne two"},
    {"CtrlEnd", {"abcdef", kHome, kRight, kRight, kCtrlEnd}, "ab"},
    {"CtrlE", {"abcdef", kHome, kRight, kRight, ctrl('E')}, "ab"},
    {"Escape", {"abc", kEscape, "d"}, "d"},
    {"CtrlU", {"abc", ctrl('U'), "d"}, "d"},
    {"CtrlJDoesNothing", {"ab", ctrl('J'), "c"}, "abc"},
    {"InsertModeEndsAtHome", {"abc", kInsert, kHome, "X"}, "Xbc"},
    {"InsertModeSurvivesBackspace", {"abcd", kLeft, kInsert, kBackspace, "X"}, "abXd"},
    {"HomeThenEnterTakesTheWholeLine", {"abc def", kHome}, "abc def"},
    {"FunctionKeysDoNothing", {"a", kF1, kF10, kF11, kF12, "b"}, "ab"},
    {"CursorUpAndDownBeep", {"a", kUp, kDown, "b"}, "ab", 2},
    {"OtherKeysWithoutCharacterBeep",
     {"a", kCtrlHome, kCtrlPageDown, kPageUp, kShiftF1, "b"},
     "ab",
     4},
    {"Codes7And12And30And31Beep", {"a", ctrl('G'), ctrl('L'), code(30), code(31), "b"}, "ab", 4},
    {"ControlCodesShownAsGlyphs",
     {code(1), code(4), code(15), code(16), code(17), code(19), code(22), code(23), code(24),
      code(25), code(26), "z"},
     "\x01\x04\x0F\x10\x11\x13\x16\x17\x18\x19\x1Az"},
    {"CodesAbove127", {"\xFF\x80\xDB"}, "\xFF\x80\xDB"},
    // The limit of 255 characters.
    {"The256thCharacterIsRefused", {Text(256, 'a')}, Text(255, 'a'), 1},
    {"InsertingIntoAFullLineIsRefused", {Text(255, 'a'), kHome, kInsert, "b"}, Text(255, 'a'), 1},
    {"OverwritingInAFullLine", {Text(255, 'a'), kHome, "b"}, "b" + Text(254, 'a')},
    {"RightAtTheEndOfAFullLineIsRefused", {Text(255, 'a'), kRight}, Text(255, 'a'), 1},
    {"RightAddsUpTo255", {Text(254, 'a'), kRight, kRight}, Text(254, 'a') + " ", 1},
    {"TabPastTheLimitIsRefused", {Text(250, 'a'), kTab}, Text(250, 'a'), 1},
};

class EditingKeys : public LineInputTest, public testing::WithParamInterface<EditCase> {};

TEST_P(EditingKeys, GiveTheLineShownBehindThePrompt) {
  // A copy, because Enter is added and the parameter is constant.
  std::vector<Stroke> keys = GetParam().keys;
  keys.emplace_back(kEnter);
  const Text answer = ask(keys);
  const Text& line = GetParam().line;
  // The answer has lost its trailing blanks; the screen below is compared with the full line.
  EXPECT_EQ(answer, trimmed(line));
  EXPECT_EQ(beeps(), GetParam().beeps);
  // The line as printed text from row 1: "Q? " and then the line, wrapping.
  const Text screenText = "Q? " + line;
  // The longest case is 3 + 255 = 258 characters and ends on row 7, so row 8 checks that nothing
  // was written behind it.
  for (int row = 1; row <= 8; ++row) {
    const std::size_t from = static_cast<std::size_t>((row - 1) * kWidth);
    // substr throws when it starts past the end, so rows behind the text are expected empty
    // without calling it.
    const Text expected = from < screenText.size() ? screenText.substr(from, kWidth) : "";
    EXPECT_EQ(shown(row), trimmed(expected)) << "row " << row;
  }
  // Enter was the last key, so nothing may be left over.
  EXPECT_TRUE(keyQueueEmpty(console.keyboard));
}

INSTANTIATE_TEST_SUITE_P(Table, EditingKeys, testing::ValuesIn(kEditCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Prompts ----

TEST_F(LineInputTest, PromptsAreFollowedByAQuestionMarkAndABlank) {
  // The second prompt ends in a blank of its own, which stays in front of the question mark.
  const Text prompts[] = {"DO YOU WANT INSTRUCTIONS", "AH....YOUR NAME PLEASE ",
                          "PLAY AGAIN (Y OR N)"};
  const Text looks[] = {"DO YOU WANT INSTRUCTIONS? Y", "AH....YOUR NAME PLEASE ? Y",
                        "PLAY AGAIN (Y OR N)? Y"};
  for (int i = 0; i < 3; ++i) {
    // Brings the next prompt back to row 1, where the look is read.
    clearScreen(console.screen);
    EXPECT_EQ(ask({"Y", kEnter}, prompts[i]), "Y");
    EXPECT_EQ(shown(1), looks[i]);
  }
  clearScreen(console.screen);
  EXPECT_EQ(askNumber({"150", kEnter}, "YOUR LAST SCORE "), 150.0f);
  EXPECT_EQ(shown(1), "YOUR LAST SCORE ? 150");
}

TEST_F(LineInputTest, APromptThatDoesNotFitWrapsInsteadOfStartingANewRow) {
  // Columns 30 to 40 hold 11 characters, exactly "DO YOU WANT"; the rest of the prompt goes on at
  // column 1 of row 2.
  locate(console.screen, 1, 30);
  ask({"N", kEnter}, "DO YOU WANT INSTRUCTIONS");
  EXPECT_EQ(rowText(console.screen, 1).substr(29), "DO YOU WANT");
  EXPECT_EQ(shown(2), " INSTRUCTIONS? N");
  expectCursor(3, 1);
}

TEST_F(LineInputTest, ALineAfterAPromptThatFillsItsRowStartsOnTheNextRow) {
  const Text prompt = letters(38);  // "? " takes columns 39 and 40
  ask({"ab", kEnter}, prompt);
  EXPECT_EQ(shown(1), prompt + "?");
  EXPECT_EQ(shown(2), "ab");
  expectCursor(3, 1);
  // An empty answer leaves no empty row either.
  ask({kEnter}, prompt);
  // The cursor stands behind the full row 3 with its wrap still to come. The line end of the empty
  // answer takes it to row 4, not to row 5.
  EXPECT_EQ(shown(3), prompt + "?");
  expectCursor(4, 1);
}

// ---- The line over several rows ----

TEST_F(LineInputTest, EditingRedrawsTheLineAcrossItsRows) {
  const Text typed = letters(45);
  EXPECT_EQ(ask({typed, kHome, kInsert, "*", kEnter}), "*" + typed);
  // "Q? *" takes four columns and leaves 36 for the letters. The asterisk at the front moves
  // everything by one, so a letter has to cross from row 1 to row 2.
  EXPECT_EQ(shown(1), "Q? *" + typed.substr(0, 36));
  EXPECT_EQ(shown(2), typed.substr(36));
}

TEST_F(LineInputTest, BlanksCoverRemovedCharactersOnEveryRow) {
  // The 45 letters reach eight columns into row 2. Ctrl-End at position 1 removes 44 of them, so
  // both rows have to be cleared behind the A.
  EXPECT_EQ(ask({letters(45), kHome, kRight, kCtrlEnd, kEnter}), "A");
  EXPECT_EQ(shown(1), "Q? A");
  EXPECT_EQ(shown(2), "");
}

TEST_F(LineInputTest, TheTextCursorFollowsTheEditingCursorAcrossRows) {
  ask({letters(45), kHome, kCtrlRight, kEnd, kEnter});
  // Each presentation happens while the editor waits for the next key.
  const std::vector<PresentedCursor>& p = display.presented;
  // 45 letters and four keys make 49 waits. Entry i is the cursor after i keys, before the next
  // one arrives. This has to stop the test on failure, because the entries are read by index
  // below.
  ASSERT_EQ(p.size(), 49u);
  EXPECT_EQ(p[0], (PresentedCursor{true, CursorShape::Normal, 1, 4}));
  // After 37 letters the row is full and the cursor stays on column 40, where it already was after
  // 36. The next letter goes to row 2 and takes the cursor to column 2.
  EXPECT_EQ(p[37], (PresentedCursor{true, CursorShape::Normal, 1, 40}));  // on the last column
  EXPECT_EQ(p[38], (PresentedCursor{true, CursorShape::Normal, 2, 2}));
  EXPECT_EQ(p[45], (PresentedCursor{true, CursorShape::Normal, 2, 9}));  // the end: position 45
  EXPECT_EQ(p[46], (PresentedCursor{true, CursorShape::Normal, 1, 4}));  // Home
  EXPECT_EQ(p[47], (PresentedCursor{true, CursorShape::Normal, 2, 9}));  // one word: the end
  EXPECT_EQ(p[48], (PresentedCursor{true, CursorShape::Normal, 2, 9}));  // End
}

struct EnterCase {
  const char* name;
  std::vector<Stroke> keys;  // Enter follows
  int rowAfter;              // where the line end from the editing cursor's row leads
};

void PrintTo(const EnterCase& c, std::ostream* os) {
  *os << c.name;
}

// "Q? " and the line from row 1, column 1.
const EnterCase kEnterCases[] = {
    {"AtTheEndOfAOneRowLine", {"abc"}, 2},
    {"AtTheEndOfATwoRowLine", {letters(45)}, 3},
    {"OnTheFirstRowOfATwoRowLine", {letters(45), kHome}, 2},
    {"OnTheSecondRowOfAThreeRowLine", {letters(100), kHome, Stroke(std::vector(40, kRight))}, 3},
    // 37 characters fill row 1: the cursor behind them waits to wrap, like printed text.
    {"BehindALineThatFillsItsRow", {letters(37)}, 2},
    {"BehindALineShortenedToFillItsRow", {letters(39), kBackspace, kBackspace}, 2},
};

class EnterLineEnd : public LineInputTest, public testing::WithParamInterface<EnterCase> {};

// Enter makes its line end from where the editing cursor stands, not from the end of the text.
// With 100 letters and the cursor at position 40, the screen position is 3 + 40 = 43, which is on
// row 2, so the next output starts on row 3 although the line itself goes on there.
TEST_P(EnterLineEnd, StartsFromTheRowOfTheEditingCursor) {
  std::vector<Stroke> keys = GetParam().keys;
  keys.emplace_back(kEnter);
  ask(keys);
  expectCursor(GetParam().rowAfter, 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, EnterLineEnd, testing::ValuesIn(kEnterCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Writes into the cells directly, so neither the cursor nor the scrolling is affected. The row
// where the mark is found later tells how often the screen has scrolled.
void putMark(TextScreen& screen, int row) {
  for (int column = 1; column <= 4; ++column)
    cellAt(screen, row, column).code = static_cast<std::uint8_t>("MARK"[column - 1]);
}

// 3 + 50 characters need a second row, which row 24 can only give by scrolling: the start of the
// line goes to row 23 and the mark to row 22. The insertion at Home must then redraw from row 23;
// a remembered row 24 would put it one row too low.
TEST_F(LineInputTest, ALineThatRunsPastRow24ScrollsOnceAndIsEditedWhereItMoved) {
  putMark(console.screen, 23);
  locate(console.screen, 24, 1);
  const Text typed = letters(50);
  EXPECT_EQ(ask({typed, kHome, kInsert, "*", kEnter}), "*" + typed);
  EXPECT_EQ(shown(22), "MARK");  // one scroll only, for the second row
  EXPECT_EQ(shown(23), "Q? *" + typed.substr(0, 36));
  EXPECT_EQ(shown(24), typed.substr(36));
  // The editing cursor stood on row 23: the line end leads to row 24.
  expectCursor(24, 1);
}

TEST_F(LineInputTest, ALineStartedOnRow25ContinuesOnRow24) {
  putMark(console.screen, 24);
  locate(console.screen, 25, 1);
  const Text typed = letters(45);
  pressWhenIdle({typed, kHome, kInsert, "*"});
  // A break ends this line instead of Enter, so no line end scrolls the rows before they are
  // checked.
  pressWhenIdle({ctrl('C')});
  EXPECT_THROW(inputLine(console, "Q"), RunEnd);
  EXPECT_EQ(shown(25), "Q? *" + typed.substr(0, 36));
  // The 46 characters leave nine for row 24, and the break text follows directly behind them.
  EXPECT_EQ(shown(24), typed.substr(36) + "*Break*");
  EXPECT_EQ(shown(23), "MARK");  // the wrap from row 25 scrolled once, the redraw not again
}

// The screen always shows what the editor holds, wherever the line has moved.
TEST_F(LineInputTest, RandomEditingKeepsTheScreenInStepWithTheLine) {
  // Enter and the break keys are left out, as they would end the line before all keys are used.
  const std::vector<KeyEvent> pool = {code(' '),  code('x'), kTab,      kBackspace, kDelete,
                                      kInsert,    kHome,     kEnd,      kRight,     kLeft,
                                      kCtrlRight, kCtrlLeft, kCtrlEnd,  kEscape,    ctrl('J'),
                                      kUp,        kF1,       code(200), code(1)};
  for (unsigned seed = 1; seed <= 12; ++seed) {
    std::mt19937 random(seed);
    clearScreen(console.screen);
    // Seeds 6 and 12 start on row 19 and seeds 5 and 11 on row 24, so lines both with and without
    // scrolling are covered.
    const int firstRow = 19 + static_cast<int>(seed % 6);  // 19 to 24
    locate(console.screen, firstRow, 1);
    std::vector<KeyEvent> events;
    // A second editor gets the same keys and serves as the model for what the screen must show. It
    // starts empty in its default mode, so the comparison also relies on each inputLine starting
    // that way.
    LineEditor editor;
    std::size_t longest = 0;
    for (int i = 0; i < 400; ++i) {
      const bool typing = random() % 4 != 0;
      events.push_back(typing ? code(static_cast<std::uint8_t>('a' + random() % 26))
                              : pool[random() % pool.size()]);
      applyKey(editor, queued(events.back()));
      // The longest length decides how far the screen scrolled, even if the line was shortened
      // again afterwards.
      longest = std::max(longest, editor.characters.size());
    }
    for (const KeyEvent& e : events)
      pacer.pressWhenIdle(e);
    // From the line's first row the line end scrolls nothing, unless that is row 24.
    pacer.pressWhenIdle(kHome);
    pacer.pressWhenIdle(kEnter);
    inputLine(console, "Q");

    // The rows the line reached, counted from its start; they end at row 24 at most.
    const std::size_t lastRow = (3 + longest - 1) / kWidth;
    // A line that fits stays on its first row. Otherwise it was pushed up until its last row was
    // 24: with 100 characters lastRow is 2, and a start on row 24 ends up at row 22.
    int startRow = std::min(firstRow, 24 - static_cast<int>(lastRow));
    if (startRow == 24) startRow = 23;  // the line end from row 24 scrolled once more
    Text expected = "Q? " + editor.characters;
    // Fills up to the last row the line ever reached, so characters left behind by a deletion are
    // noticed.
    expected.resize((lastRow + 1) * kWidth, ' ');
    for (std::size_t r = 0; r <= lastRow; ++r) {
      ASSERT_EQ(rowText(console.screen, startRow + static_cast<int>(r)),
                expected.substr(r * kWidth, kWidth))
          << "seed " << seed << " row " << r;
    }
  }
}

// ---- Refusals and errors ----

TEST_F(LineInputTest, ARefusedAnswerIsFollowedByAnEmptyRowAndRedoFromStart) {
  locate(console.screen, 5, 1);
  // Both tries are in one script. Enter leads to row 6, which stays empty, and the message and the
  // new prompt take the next two rows.
  EXPECT_EQ(ask({"a,b", kEnter, "ok", kEnter}), "ok");
  EXPECT_EQ(shown(5), "Q? a,b");
  EXPECT_EQ(shown(6), "");
  EXPECT_EQ(shown(7), "Redo from start");
  EXPECT_EQ(shown(8), "Q? ok");
  expectCursor(9, 1);
}

TEST_F(LineInputTest, RefusalsAtTheBottomScrollTheRowsUp) {
  // The lines reach the bottom and scroll twice: once behind "Redo from start" and once at the
  // final Enter. The first question therefore moves from row 22 to row 20.
  locate(console.screen, 22, 1);
  EXPECT_EQ(ask({"a,b", kEnter, "Y", kEnter}, "PLAY AGAIN (Y OR N)"), "Y");
  EXPECT_EQ(shown(20), "PLAY AGAIN (Y OR N)? a,b");
  EXPECT_EQ(shown(21), "");
  EXPECT_EQ(shown(22), "Redo from start");
  EXPECT_EQ(shown(23), "PLAY AGAIN (Y OR N)? Y");
  EXPECT_EQ(shown(24), "");
  expectCursor(24, 1);
}

// Follows a few lines from the keys to the returned text; the finer rules are covered by the
// parser's own tables. The questions follow one another down the same screen.
TEST_F(LineInputTest, TextAnswersAreParsed) {
  EXPECT_EQ(ask({"  Smith  ", kEnter}), "Smith");
  EXPECT_EQ(ask({"\"Smith, John\"", kEnter}), "Smith, John");
  EXPECT_EQ(ask({"\"Smith, John", kEnter}), "Smith, John");
  EXPECT_EQ(ask({kEnter}), "");
}

TEST_F(LineInputTest, NumberAnswersAreParsed) {
  // Enter alone is an accepted 0, not a refusal.
  EXPECT_EQ(askNumber({kEnter}), 0.0f);
  EXPECT_EQ(askNumber({"12 00", kEnter}), 1200.0f);
  EXPECT_EQ(askNumber({"-7", kEnter}), -7.0f);
  EXPECT_EQ(askNumber({"&HFFFF", kEnter}), -1.0f);
}

struct NumberRefusal {
  const char* typed;
  // A null pointer means that no error row is printed, which moves what follows up by one row.
  const char* error;  // the row before "Redo from start", or none
};

void PrintTo(const NumberRefusal& c, std::ostream* os) {
  *os << c.typed;
}

const NumberRefusal kNumberRefusals[] = {
    {"1E39", "Overflow"},      {"32768%", "Type mismatch"},
    {"5.0%", "Type mismatch"}, {"12ABC", nullptr},
    {"1,2", nullptr},          {"ABC", nullptr},
};

class NumberRefusals : public LineInputTest, public testing::WithParamInterface<NumberRefusal> {};

TEST_P(NumberRefusals, ShowTheirErrorThenRedoFromStart) {
  const NumberRefusal& c = GetParam();
  locate(console.screen, 5, 1);
  // Both kinds of refusal must lead to a second question, which the 7 answers.
  EXPECT_EQ(askNumber({c.typed, kEnter, "7", kEnter}), 7.0f);
  EXPECT_EQ(shown(5), Text("Q? ") + c.typed);
  EXPECT_EQ(shown(6), "");
  // Counts on from the first row that depends on the case. With an error text the rows are 7, 8
  // and 9 and the cursor ends on 10; without one it ends on 9.
  int row = 7;
  if (c.error != nullptr) {
    EXPECT_EQ(shown(row++), c.error);
  }
  EXPECT_EQ(shown(row++), "Redo from start");
  EXPECT_EQ(shown(row++), "Q? 7");
  expectCursor(row, 1);
}

// A test name from what is typed, its signs spelt out.
std::string refusalName(const testing::TestParamInfo<NumberRefusal>& info) {
  std::string name;
  for (const char* p = info.param.typed; *p; ++p) {
    if (*p == '%')
      name += "Percent";
    else if (*p == '.')
      name += "Point";
    else if (*p == ',')
      name += "Comma";
    else
      name += *p;
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, NumberRefusals, testing::ValuesIn(kNumberRefusals), refusalName);

// ---- Keys and the key queue ----

TEST_F(LineInputTest, KeysTypedAheadStartTheLineAndKeysAfterEnterStayQueued) {
  typeAhead({"abc", kEnter, "xy", kF1});
  // Called directly, with no keys for the pacer: the queue already holds the whole line and its
  // Enter.
  EXPECT_EQ(inputLine(console, "Q"), "abc");
  EXPECT_EQ(pollKey(console), "x");
  EXPECT_EQ(pollKey(console), "y");
  // F1 has no character and arrives as two codes, the first of them 0. The length must be given,
  // since the literal would otherwise end at that zero.
  EXPECT_EQ(pollKey(console), Text("\0\x3B", 2));
  EXPECT_TRUE(keyQueueEmpty(console.keyboard));
}

TEST_F(LineInputTest, TrapKeysPressedDuringALineAreOnlyCollected) {
  // Both handlers raise the same counter, so it tells how many have run and not which.
  int entered = 0;
  armTrap(console.keyboard, TrapKey::CursorDown, [&] { ++entered; });
  armTrap(console.keyboard, TrapKey::F1, [&] { ++entered; });
  EXPECT_EQ(ask({"a", kDown, "b", kF1, kEnter}), "ab");
  EXPECT_EQ(beeps(), 0);  // an ordinary cursor down would beep
  // The two presses are remembered, but no handler may run while the line is being edited.
  EXPECT_EQ(entered, 0);
  // Both handlers are entered at the checks after the line, one per check.
  checkTraps(console.keyboard);
  EXPECT_EQ(entered, 1);
  checkTraps(console.keyboard);
  EXPECT_EQ(entered, 2);
  // The separate cursor block's down key is no trap key: it reaches the editor.
  EXPECT_EQ(ask({"a", kBlockDown, "b", kEnter}), "ab");
  EXPECT_EQ(beeps(), 1);
}

// ---- Break ----

class BreakKeys : public LineInputTest, public testing::WithParamInterface<KeyEvent> {};

TEST_P(BreakKeys, PrintBreakBehindTheLineEmptyTheQueueAndEndTheRun) {
  // Home and insert mode leave the cursor at the front, so a break text printed at the cursor
  // would land before the a. The keys behind the break must vanish, including an Enter that would
  // end another line.
  typeAhead({"abc", kHome, kInsert, GetParam(), "xyz", kEnter});
  try {
    inputLine(console, "Q");
    // Reached only when no exception came; without it a normal return would pass unnoticed. The
    // try block is used because the fields of the exception are checked too.
    ADD_FAILURE() << "line input returned";
  } catch (const RunEnd& end) {
    EXPECT_EQ(end.exitCode, 0);
    EXPECT_TRUE(end.pause);
  }
  EXPECT_EQ(shown(1), "Q? abc*Break*");
  EXPECT_TRUE(keyQueueEmpty(console.keyboard));
  // The editing cursor must also be taken off when the call ends by an exception.
  EXPECT_EQ(console.screen.editCursor, EditCursor::None);
}

INSTANTIATE_TEST_SUITE_P(Keys, BreakKeys, testing::Values(ctrl('C'), kCtrlBreak),
                         [](const auto& info) {
                           // Ctrl-C carries a character code and Ctrl-Break does not, which is
                           // enough to name the two cases.
                           return std::string(info.param.hasCharacter ? "CtrlC" : "CtrlBreak");
                         });

// ---- The legend and the cursor ----

TEST_F(LineInputTest, CtrlTShowsAndHidesTheLegend) {
  EXPECT_EQ(ask({"ab", ctrl('T'), "c", kEnter}), "abc");
  EXPECT_TRUE(console.screen.legendShown);
  // Five numbers, each with eight columns, fill the 40 columns of row 25. The row is compared with
  // its trailing blanks.
  EXPECT_EQ(rowText(console.screen, 25), "1       2       3       4       5       ");
  // The legend outlasts the first question, so the same key now hides it.
  EXPECT_EQ(ask({ctrl('T'), "d", kEnter}), "d");
  EXPECT_FALSE(console.screen.legendShown);
  EXPECT_EQ(shown(25), "");
  EXPECT_EQ(beeps(), 0);
}

TEST_F(LineInputTest, TheCursorShowsTheModeWhileWaitingAndIsHiddenAfter) {
  ask({"a", kInsert, "b", ctrl('R'), "c", kEnter});
  const auto normal = [](int column) {
    return PresentedCursor{true, CursorShape::Normal, 1, column};
  };
  const auto insert = [](int column) {
    return PresentedCursor{true, CursorShape::Insert, 1, column};
  };
  // Six keys make six waits, each showing the state left by the keys before it. Insert changes the
  // shape at column 5 without moving, the b goes to column 6, and Ctrl-R changes the shape back
  // there.
  EXPECT_EQ(display.presented, (std::vector<PresentedCursor>{normal(4), normal(5), insert(5),
                                                             insert(6), normal(6), normal(7)}));
  EXPECT_EQ(console.screen.editCursor, EditCursor::None);
  EXPECT_FALSE(console.screen.cursorVisible);
  // What a display would be given now, after the last recorded wait.
  EXPECT_FALSE(screenView(console.screen).cursorShown);
}

TEST_F(LineInputTest, TheCursorVisibilityIsLeftAsItWas) {
  // Turns the program's own cursor on and leaves its position alone. This setting must survive the
  // question, while the editing cursor goes away as usual.
  locate(console.screen, std::nullopt, std::nullopt, 1);
  ask({"a", kEnter});
  EXPECT_TRUE(console.screen.cursorVisible);
  EXPECT_EQ(console.screen.editCursor, EditCursor::None);
}

}  // namespace
}  // namespace vorpax
