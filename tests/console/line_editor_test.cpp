/*
 * Feeds key events to applyKey on a bare LineEditor, with no screen behind it, and checks both the
 * state the call leaves and the result it returns. The tests set characters, cursor and insertMode
 * directly, so a case can start in the middle of a line without typing its way there. Positions
 * count from 0, and a cursor equal to the length stands behind the last character. Tables cover
 * single keys from a known state, and a long random run checks the limits after every key.
 */
#include "console/line_editor.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "support/keys.h"

namespace vorpax {
namespace {

using namespace keys;

// The editor as the last key left it, with the outcomes in the order the keys were applied.
struct Applied {
  LineEditor editor;
  std::vector<EditOutcome> outcomes;
};

// Takes the editor by value, so the caller's start state is untouched. sequence turns the strokes
// into single key events, and the outcomes hold one entry per event, not per stroke: a stroke that
// types three letters adds three.
Applied apply(LineEditor editor, const std::vector<Stroke>& strokes) {
  Applied result{std::move(editor), {}};
  for (const KeyEvent& event : sequence(strokes))
    result.outcomes.push_back(applyKey(result.editor, queued(event)).outcome);
  return result;
}

struct ModeCase {
  const char* name;
  KeyEvent key;
  // Expected insertMode after the one key; the case starts with it on.
  bool staysInsert;
};

// Keys pressed in insert mode in the middle of "abcdef".
const ModeCase kModeCases[] = {
    {"Enter", kEnter, false},
    {"CtrlC", ctrl('C'), false},
    {"CtrlE", ctrl('E'), false},
    {"CtrlEnd", kCtrlEnd, false},
    {"CtrlF", ctrl('F'), false},
    {"CtrlRight", kCtrlRight, false},
    {"CtrlB", ctrl('B'), false},
    {"CtrlLeft", kCtrlLeft, false},
    {"CtrlJ", ctrl('J'), false},
    {"Home", kHome, false},
    {"CtrlK", ctrl('K'), false},
    {"End", kEnd, false},
    {"CtrlN", ctrl('N'), false},
    {"Escape", kEscape, false},
    {"CtrlU", ctrl('U'), false},
    {"Right", kRight, false},
    {"CtrlBackslash", ctrl('\\'), false},
    {"Left", kLeft, false},
    {"CtrlBracket", ctrl(']'), false},
    {"Backspace", kBackspace, true},
    {"Delete", kDelete, true},
    {"Tab", kTab, true},
    {"CtrlT", ctrl('T'), true},
    {"Letter", code('x'), true},
    {"Up", kUp, true},
    {"F1", kF1, true},
};

class InsertModeSwitch : public testing::TestWithParam<ModeCase> {};

TEST_P(InsertModeSwitch, SomeKeysLeaveInsertModeOthersKeepIt) {
  // The cursor stands between c and d, so moves and deletions in both directions have something to
  // work on.
  LineEditor editor{"abcdef", 3, true};
  applyKey(editor, queued(GetParam().key));
  EXPECT_EQ(editor.insertMode, GetParam().staysInsert);
}

INSTANTIATE_TEST_SUITE_P(Keys, InsertModeSwitch, testing::ValuesIn(kModeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The same editor gets the key twice: the first press must turn insert mode on from the default
// state, the second must turn it off again.
TEST(LineEditor, InsAndCtrlRSwitchInsertModeBothWays) {
  for (KeyEvent key : {kInsert, ctrl('R')}) {
    LineEditor editor;
    applyKey(editor, queued(key));
    EXPECT_TRUE(editor.insertMode);
    applyKey(editor, queued(key));
    EXPECT_FALSE(editor.insertMode);
  }
}

struct WordCase {
  const char* line;
  std::size_t from;
  std::size_t right;  // Ctrl-F
  std::size_t left;   // Ctrl-B
};

// Word starts in "one two three" are 0, 4 and 8, and its length is 13. From 8, which is itself a
// word start, left goes on to 4 instead of staying. In "ab.,;cd" the letters c and d are at 5 and
// 6, so right from 2 skips the three signs and lands on 5.
const WordCase kWordCases[] = {
    {"one two three", 0, 4, 0},    // from a word start to the next one
    {"one two three", 5, 8, 4},    // inside a word: left goes to its start
    {"one two three", 8, 13, 4},   // no word after: the end of the line
    {"one two three", 13, 13, 8},  // at the end
    {"  ab", 0, 2, 0},             // blanks before the first word
    {"ab.,;cd", 7, 7, 5},          // punctuation separates words
    {"ab.,;cd", 2, 5, 0},
    {"x_y", 0, 2, 0},     // underscore is no word character
    {"x\xE9y", 0, 2, 0},  // nor is a code above 127
    {"a1B2 z", 0, 5, 0},  // digits and both cases are
};

TEST(LineEditor, WordMovesStopAtWordStarts) {
  for (const WordCase& c : kWordCases) {
    for (KeyEvent key : {kCtrlRight, ctrl('F')}) {
      // A new editor for each key, as the second key would otherwise start where the first one
      // ended.
      LineEditor editor{c.line, c.from, false};
      applyKey(editor, queued(key));
      EXPECT_EQ(editor.cursor, c.right) << c.line << " from " << c.from;
    }
    for (KeyEvent key : {kCtrlLeft, ctrl('B')}) {
      LineEditor editor{c.line, c.from, false};
      applyKey(editor, queued(key));
      EXPECT_EQ(editor.cursor, c.left) << c.line << " from " << c.from;
    }
  }
}

TEST(LineEditor, ReportsTheFirstChangedPositionOrNoneForMoves) {
  struct Case {
    LineEditor before;
    KeyEvent key;
    // Empty when no character changed, as for a plain move or for Escape on an empty line. Right
    // at the end of "abcd" does report 4, because it adds a blank there.
    std::optional<std::size_t> changedFrom;
  };
  const Case cases[] = {
      {{"abcd", 2, false}, code('x'), 2},  {{"abcd", 2, true}, code('x'), 2},
      {{"abcd", 2, false}, kBackspace, 1}, {{"abcd", 0, false}, kBackspace, 0},
      {{"", 0, false}, kBackspace, {}},    {{"abcd", 1, false}, kDelete, 1},
      {{"abcd", 4, false}, kDelete, {}},   {{"abcd", 1, false}, kCtrlEnd, 1},
      {{"abcd", 3, false}, kEscape, 0},    {{"", 0, false}, kEscape, {}},
      {{"abcd", 4, false}, kRight, 4},     {{"abcd", 2, false}, kRight, {}},
      {{"abcd", 2, false}, kTab, 2},       {{"abcd", 2, false}, kHome, {}},
  };
  for (const Case& c : cases) {
    // applyKey changes the editor it is given, and the failure message below still needs the state
    // before the key.
    LineEditor editor = c.before;
    EXPECT_EQ(applyKey(editor, queued(c.key)).changedFrom, c.changedFrom)
        << c.before.characters << " at " << c.before.cursor;
  }
}

TEST(LineEditor, BreakPutsTheCursorAtTheEnd) {
  for (KeyEvent key : {ctrl('C'), kCtrlBreak}) {
    // Starts inside the line and in insert mode: the cursor must jump from 1 to 4 while the text
    // stays whole.
    LineEditor editor{"abcd", 1, true};
    EXPECT_EQ(applyKey(editor, queued(key)).outcome, EditOutcome::Break);
    EXPECT_EQ(editor.cursor, 4u);
    EXPECT_EQ(editor.characters, "abcd");
  }
}

TEST(LineEditor, TabAtTheLimitIsRefusedWholeInBothModes) {
  const Text full247(247, 'a');
  // Overwrite: 247 -> 248 fits; from 248 the next stop, 256, does not.
  Applied fits = apply({full247, 247, false}, {kTab});
  EXPECT_EQ(fits.editor.characters, full247 + " ");
  Applied over = apply({full247 + "b", 248, false}, {kTab});
  // Comparing the whole vector also shows that the Tab gave exactly one outcome.
  EXPECT_EQ(over.outcomes, std::vector<EditOutcome>{EditOutcome::Beep});
  EXPECT_EQ(over.editor.characters, full247 + "b");
  EXPECT_EQ(over.editor.cursor, 248u);
  // Overwriting inside the line only needs room up to the stop.
  Applied inside = apply({Text(255, 'a'), 240, false}, {kTab});
  // Position 240 is itself a stop, so the Tab covers the eight characters 240 to 247 and leaves
  // the last seven: 240 + 8 + 7 = 255.
  EXPECT_EQ(inside.editor.characters, Text(240, 'a') + Text(8, ' ') + Text(7, 'a'));
  EXPECT_EQ(inside.editor.cursor, 248u);
  // Insert: the whole run of blanks must fit.
  Applied insertFits = apply({Text(247, 'a'), 0, true}, {kTab});
  // Eight blanks before 247 characters make exactly 255; with 248 characters the same Tab would
  // need 256.
  EXPECT_EQ(insertFits.editor.characters, Text(8, ' ') + Text(247, 'a'));
  Applied insertOver = apply({Text(248, 'a'), 0, true}, {kTab});
  EXPECT_EQ(insertOver.outcomes, std::vector<EditOutcome>{EditOutcome::Beep});
  EXPECT_EQ(insertOver.editor.characters, Text(248, 'a'));
}

// Whatever keys come, the line stays within its limits and the cursor within it.
TEST(LineEditor, RandomKeysKeepTheCursorAndLengthInRange) {
  const std::vector<KeyEvent> pool = {code('a'),  code('0'), code(' '),  code(200), kTab,
                                      kBackspace, kDelete,   kInsert,    kHome,     kEnd,
                                      kRight,     kLeft,     kCtrlRight, kCtrlLeft, kCtrlEnd,
                                      kEscape,    ctrl('R'), ctrl('J'),  kUp,       kF1};
  // A fixed seed gives the same keys on each run, so a failure can be repeated.
  std::mt19937 random(7);
  LineEditor editor;
  std::size_t longest = 0;
  for (int i = 0; i < 20'000; ++i) {
    // Mostly typing, so that the line reaches its limit now and then.
    const bool typing = random() % 10 != 0;
    const KeyEvent key = typing ? code('a') : pool[random() % pool.size()];
    applyKey(editor, queued(key));
    ASSERT_LE(editor.characters.size(), kMaxLineLength);
    ASSERT_LE(editor.cursor, editor.characters.size());
    longest = std::max(longest, editor.characters.size());
  }
  // Without this the length check above could pass on a line that never came near the limit.
  EXPECT_EQ(longest, kMaxLineLength);
}

}  // namespace
}  // namespace vorpax
