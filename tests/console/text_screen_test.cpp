/*
 * Tests a model of a colour text screen with 25 rows of 40 or 80 columns, and the text form of
 * numbers printed on it. Colour calls set a current attribute; printing, tabbing and clearing
 * write cells with it, and cellAt, rowText and screenView read the result back. After a character
 * in the last column the cursor stands one column past the width, and the wrap waits for the next
 * character. Line ends scroll rows 1 to 24, while row 25 stays in place and can hold a key legend.
 * Refused calls are expected to leave the state as it was.
 */
#include "console/text_screen.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cstdint>
#include <limits>
#include <vector>

#include "console/fatal_error.h"
#include "support/fatal.h"

namespace vorpax {
namespace {

// A text padded with blanks to a whole row.
Text padded(const Text& text, int width) {
  // The text must not be longer than the width: a negative difference would become a huge count in
  // the cast.
  return text + Text(static_cast<std::size_t>(width - static_cast<int>(text.size())), ' ');
}

Text blankRow(int width) {
  return Text(static_cast<std::size_t>(width), ' ');
}

// The alphabet repeats every 26 characters, which does not divide 40, so successive 40-column
// pieces start differently: A, then O (40 mod 26 = 14), then C (80 mod 26 = 2). A misplaced piece
// therefore shows up.
Text letters(int n) {
  Text text;
  for (int i = 0; i < n; ++i)
    text.push_back(static_cast<char>('A' + i % 26));
  return text;
}

// Fills every cell of the current width with a marker, so that clears and
// scrolls show which cells they touched.
void fillWithMarker(TextScreen& screen, std::uint8_t attribute = 0x4E) {
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= screen.width; ++column) {
      // Row 1 holds 'a' and row 25 holds 'y', so after a scroll the letter tells which row the
      // content came from.
      cellAt(screen, row, column) = Cell{static_cast<std::uint8_t>('a' + row - 1), attribute};
    }
  }
}

void expectCursor(const TextScreen& screen, int row, int column) {
  EXPECT_EQ(screen.cursorRow, row);
  EXPECT_EQ(screen.cursorColumn, column);
}

// The ASSERT leaves just this helper at the first wrong cell; the calling test carries on with its
// remaining checks.
void expectRowAttribute(const TextScreen& screen, int row, std::uint8_t attribute) {
  for (int column = 1; column <= screen.width; ++column) {
    ASSERT_EQ(cellAt(screen, row, column).attribute, attribute)
        << "row " << row << " column " << column;
  }
}

struct Screen40 : ::testing::Test {
  void SetUp() override {
    setWidth(screen, 40);
    clearScreen(screen);
  }
  TextScreen screen;
};

struct Screen80 : ::testing::Test {
  void SetUp() override { clearScreen(screen); }
  TextScreen screen;
};

// ---- Colours and attributes ----

TEST(TextScreenColour, AttributeCombinesBlinkBackgroundAndForeground) {
  struct Case {
    int foreground, background;
    std::uint8_t attribute;
  };
  // Foreground 16 and up sets the blink bit 0x80, the low four bits of the foreground fill the low
  // nibble, and the background contributes its low three bits. So 20 on 3 is 0x80 + 0x30 + 0x04 =
  // 0xB4, and background 15 counts as 7 in the attribute.
  const Case cases[] = {
      {23, 0, 0x87}, {31, 0, 0x8F}, {15, 0, 0x0F}, {14, 0, 0x0E}, {7, 0, 0x07},
      {16, 0, 0x80}, {1, 15, 0x71}, {9, 8, 0x09},  {20, 3, 0xB4}, {0, 7, 0x70},
  };
  for (const Case& c : cases) {
    TextScreen screen;
    setColour(screen, c.foreground, c.background);
    EXPECT_EQ(screen.attribute, c.attribute) << c.foreground << " on " << c.background;
    EXPECT_EQ(screen.foreground, c.foreground);
    // The background is kept as given, 15 for example, even though the attribute carries three
    // bits of it.
    EXPECT_EQ(screen.background, c.background);
  }
}

TEST(TextScreenColour, AbsentValuesKeepTheCurrentOnes) {
  TextScreen screen;
  setColour(screen, 7, 1, 2);
  // Background 1 remains from the call before, so the attribute becomes 0x10 + 14 = 0x1E.
  setColour(screen, 14);
  EXPECT_EQ(screen.attribute, 0x1E);
  EXPECT_EQ(screen.border, 2);
  setColour(screen, std::nullopt, std::nullopt, 5);
  EXPECT_EQ(screen.attribute, 0x1E);
  EXPECT_EQ(screen.border, 5);
  EXPECT_EQ(screenView(screen).border, 5);
  setColour(screen, std::nullopt, 4);
  EXPECT_EQ(screen.attribute, 0x4E);
  EXPECT_EQ(screen.foreground, 14);
}

// A cell stores the attribute that was current when it was printed; a later colour change affects
// later output.
TEST(TextScreenColour, CellsOnScreenKeepTheirAttributes) {
  TextScreen screen;
  printText(screen, "AB", PrintEnd::Stay);
  setColour(screen, 4);
  printText(screen, "C", PrintEnd::Stay);
  EXPECT_EQ(cellAt(screen, 1, 1).attribute, 0x07);
  EXPECT_EQ(cellAt(screen, 1, 2).attribute, 0x07);
  EXPECT_EQ(cellAt(screen, 1, 3), (Cell{'C', 0x04}));
}

TEST(TextScreenColour, OutOfRangeOrNoValueIsIllegalFunctionCall) {
  struct Case {
    std::optional<int> foreground, background, border;
  };
  // A call with no value at all is refused as well. The last case shows that the border is tested
  // even when the other two are absent.
  const Case cases[] = {
      {std::nullopt, std::nullopt, std::nullopt},
      {-1, 0, 0},
      {32, 0, 0},
      {7, -1, 0},
      {7, 16, 0},
      {7, 0, -1},
      {7, 0, 16},
      {std::nullopt, std::nullopt, 16},
  };
  for (const Case& c : cases) {
    TextScreen screen;
    EXPECT_FATAL(setColour(screen, c.foreground, c.background, c.border),
                 error::kIllegalFunctionCall);
    // A refused call changes none of the colours.
    EXPECT_EQ(screen.foreground, 7);
    EXPECT_EQ(screen.background, 0);
    EXPECT_EQ(screen.border, 0);
    EXPECT_EQ(screen.attribute, 0x07);
  }
}

TEST(TextScreenColour, RangeLimitsAreAccepted) {
  TextScreen screen;
  // Blink 0x80, background 7 as 0x70 and foreground 0x0F together set all eight bits.
  setColour(screen, 31, 15, 15);
  EXPECT_EQ(screen.attribute, 0xFF);
  setColour(screen, 0, 0, 0);
  EXPECT_EQ(screen.attribute, 0x00);
}

// ---- Cursor movement ----

TEST_F(Screen40, LocateWithRowAloneKeepsThePendingWrap) {
  // Forty letters fill the row exactly and leave the cursor at column 41, the pending wrap.
  locate(screen, 3, 1);
  printText(screen, letters(40), PrintEnd::Stay);
  expectCursor(screen, 3, 41);
  locate(screen, 10);
  expectCursor(screen, 10, 41);
  // The view draws the cursor in the last column while the wrap is pending.
  EXPECT_EQ(screenView(screen).cursorColumn, 40);
  // The wrap is carried out from row 10, where the cursor is now, so the character lands on row 11
  // and row 10 stays blank.
  printText(screen, "X", PrintEnd::Stay);
  EXPECT_EQ(cellAt(screen, 11, 1).code, 'X');
  expectCursor(screen, 11, 2);
  EXPECT_EQ(rowText(screen, 10), blankRow(40));
}

TEST_F(Screen40, LocateMovesAndSetsVisibility) {
  locate(screen, 25, 40, 1);
  expectCursor(screen, 25, 40);
  EXPECT_TRUE(screen.cursorVisible);
  // Each omitted argument keeps its part of the cursor state, visibility included.
  locate(screen, std::nullopt, 7);
  expectCursor(screen, 25, 7);
  EXPECT_TRUE(screen.cursorVisible);
  locate(screen, std::nullopt, std::nullopt, 0);
  expectCursor(screen, 25, 7);
  EXPECT_FALSE(screen.cursorVisible);
}

TEST_F(Screen40, LocateOutsideTheScreenIsIllegalFunctionCall) {
  struct Case {
    std::optional<int> row, column, visibility;
  };
  // Column 41 can be reached by printing at 40 columns but is refused as an argument. The cases
  // with a bad visibility have a valid position, which must not be applied either.
  const Case cases[] = {
      {0, 1, std::nullopt},
      {26, 1, std::nullopt},
      {-1, std::nullopt, std::nullopt},
      {1, 0, std::nullopt},
      {1, 41, std::nullopt},
      {std::nullopt, 41, std::nullopt},
      {1, 1, 2},
      {1, 1, -1},
      {std::nullopt, std::nullopt, 2},
  };
  for (const Case& c : cases) {
    // The cases share one screen, so each starts again from a known position with the cursor
    // hidden.
    locate(screen, 5, 5, 0);
    EXPECT_FATAL(locate(screen, c.row, c.column, c.visibility), error::kIllegalFunctionCall);
    expectCursor(screen, 5, 5);
    EXPECT_FALSE(screen.cursorVisible);
  }
}

// While the legend occupies row 25 the lowest row that can be addressed is 24; hiding the legend
// opens row 25 again.
TEST_F(Screen40, RowTwentyFiveIsRefusedWhileTheLegendIsShown) {
  showKeyLine(screen);
  EXPECT_FATAL(locate(screen, 25, 1), error::kIllegalFunctionCall);
  locate(screen, 24, 1);
  expectCursor(screen, 24, 1);
  hideKeyLine(screen);
  locate(screen, 25, 1);
  expectCursor(screen, 25, 1);
}

TEST_F(Screen80, ColumnEightyIsAllowedOnlyAtEightyColumns) {
  locate(screen, 1, 80);
  expectCursor(screen, 1, 80);
  // The column limit follows the current width, so column 80 stops being valid after this change.
  setWidth(screen, 40);
  EXPECT_FATAL(locate(screen, 1, 80), error::kIllegalFunctionCall);
}

// ---- Line ends and scrolling ----

TEST_F(Screen40, LineEndOnRowsOneToTwentyThreeMovesDownWithoutScrolling) {
  fillWithMarker(screen);
  locate(screen, 23, 17);
  lineEnd(screen);
  expectCursor(screen, 24, 1);
  // Row 1 still shows its own marker, so nothing has scrolled.
  EXPECT_EQ(cellAt(screen, 1, 1).code, 'a');
}

TEST_F(Screen40, LineEndOnRowTwentyFourScrollsAndStays) {
  fillWithMarker(screen);
  // Differs from the marker's attribute, so the blank row brought in by the scroll (0x12) can be
  // told from the rows that moved up with their 0x4E.
  setColour(screen, 2, 1);
  locate(screen, 24, 9);
  lineEnd(screen);
  expectCursor(screen, 24, 1);
  EXPECT_EQ(rowText(screen, 1), Text(40, 'b'));
  EXPECT_EQ(rowText(screen, 23), Text(40, 'x'));
  EXPECT_EQ(rowText(screen, 24), blankRow(40));
  expectRowAttribute(screen, 24, 0x12);
  expectRowAttribute(screen, 23, 0x4E);
  EXPECT_EQ(rowText(screen, 25), Text(40, 'y'));
}

// A line end on the bottom row scrolls the area above it and puts the cursor on row 24, which has
// just been blanked. The text on row 25 stays where it is.
TEST_F(Screen40, LineEndOnRowTwentyFiveScrollsRowsOneToTwentyFourOnly) {
  fillWithMarker(screen);
  locate(screen, 25, 30);
  lineEnd(screen);
  expectCursor(screen, 24, 1);
  EXPECT_EQ(rowText(screen, 1), Text(40, 'b'));
  EXPECT_EQ(rowText(screen, 23), Text(40, 'x'));
  EXPECT_EQ(rowText(screen, 24), blankRow(40));
  EXPECT_EQ(rowText(screen, 25), Text(40, 'y'));
  expectRowAttribute(screen, 25, 0x4E);
}

TEST_F(Screen40, WrapOnRowTwentyFiveScrollsAndContinuesOnRowTwentyFour) {
  fillWithMarker(screen);
  locate(screen, 25, 1);
  // The first 40 letters fill row 25. The 41st carries out the wrap: rows 1 to 24 scroll and the
  // last two letters, "OP", go to row 24.
  printText(screen, letters(42), PrintEnd::Stay);
  EXPECT_EQ(rowText(screen, 25), letters(40));
  EXPECT_EQ(rowText(screen, 24), padded(letters(42).substr(40), 40));
  EXPECT_EQ(rowText(screen, 23), Text(40, 'x'));
  expectCursor(screen, 24, 3);
}

// ---- Printing items ----

TEST_F(Screen80, FullRowWithNewLineLeavesNoEmptyRow) {
  const Text rule = repeatText(205, 80);
  printText(screen, rule);
  // The line end takes the place of the pending wrap. If both counted, the cursor would be on row
  // 3 with an empty row between.
  expectCursor(screen, 2, 1);
  printText(screen, "NEXT");
  EXPECT_EQ(rowText(screen, 1), rule);
  EXPECT_EQ(rowText(screen, 2), padded("NEXT", 80));
  expectCursor(screen, 3, 1);
}

TEST_F(Screen40, PrintedCodesGoIntoCellsUnchangedInTheCurrentAttribute) {
  setColour(screen, 14, 1);
  Text all;
  // The codes run from 17 to 251 in steps of 6. They include 17, 23 and 29, which are control
  // codes in ASCII but must be stored like any other character, and codes above 127, which may be
  // negative as char.
  for (int code = 0; code < 40; ++code)
    all.push_back(static_cast<char>(code * 6 + 17));
  printText(screen, all, PrintEnd::Stay);
  for (int column = 1; column <= 40; ++column) {
    EXPECT_EQ(cellAt(screen, 1, column),
              (Cell{static_cast<std::uint8_t>((column - 1) * 6 + 17), 0x1E}));
  }
}

TEST_F(Screen40, LongTextFromRowTwentyFourScrollsTwiceWhilePrinted) {
  fillWithMarker(screen);
  locate(screen, 24, 1);
  // 101 letters make pieces of 40, 40 and 21. Each of the two wraps scrolls once, so the first
  // piece ends on row 22 and the cursor stands at column 22 of row 24.
  const Text text = letters(101);
  printText(screen, text, PrintEnd::Stay);
  expectCursor(screen, 24, 22);
  EXPECT_EQ(rowText(screen, 21), Text(40, 'w'));
  EXPECT_EQ(rowText(screen, 22), text.substr(0, 40));
  EXPECT_EQ(rowText(screen, 23), text.substr(40, 40));
  EXPECT_EQ(rowText(screen, 24), padded(text.substr(80), 40));
  EXPECT_EQ(rowText(screen, 1), Text(40, 'c'));
  EXPECT_EQ(rowText(screen, 25), Text(40, 'y'));
}

// The first item takes 12 columns and leaves 28, too few for 30 letters, so the whole item moves
// to the next row instead of being split.
TEST_F(Screen40, ItemThatDoesNotFitStartsANewRow) {
  printText(screen, "YOUR SCORE, ", PrintEnd::Stay);
  const Text name = letters(30);
  printText(screen, name, PrintEnd::Stay);
  EXPECT_EQ(rowText(screen, 1), padded("YOUR SCORE, ", 40));
  EXPECT_EQ(rowText(screen, 2), padded(name, 40));
  expectCursor(screen, 2, 31);
}

TEST_F(Screen40, ItemThatFitsExactlyStaysOnTheRow) {
  locate(screen, 4, 11);
  printText(screen, letters(30), PrintEnd::Stay);
  // Columns 11 to 40 hold exactly 30 letters. Fitting means that the last character may fill the
  // last column, which leaves the wrap pending.
  expectCursor(screen, 4, 41);
  EXPECT_EQ(rowText(screen, 4), Text(10, ' ') + letters(30));
}

// From column 1 a new row would offer no more room, so an item longer than the row starts where it
// is and wraps. Moving first would leave row 3 empty.
TEST_F(Screen40, ItemLongerThanARowFromColumnOneWrapsWithoutMoving) {
  locate(screen, 3, 1);
  printText(screen, letters(45), PrintEnd::Stay);
  EXPECT_EQ(rowText(screen, 3), letters(40));
  EXPECT_EQ(rowText(screen, 4), padded(letters(45).substr(40), 40));
  EXPECT_EQ(rowText(screen, 2), blankRow(40));
}

// With no character to place, the pending wrap stays pending. The explicit line end then uses it
// up and moves down one row, to row 4.
TEST_F(Screen40, EmptyTextCausesNoLineEndOfItsOwn) {
  locate(screen, 3, 1);
  printText(screen, letters(40), PrintEnd::Stay);
  printText(screen, "", PrintEnd::Stay);
  expectCursor(screen, 3, 41);
  printText(screen, "", PrintEnd::NewLine);
  expectCursor(screen, 4, 1);
}

TEST_F(Screen40, NumberThatDoesNotFitStartsTheNextRow) {
  // Five columns are left here, but " 1200 " needs six with its sign place and trailing blank.
  locate(screen, 5, 36);
  printNumber(screen, 1200, PrintEnd::NewLine);
  EXPECT_EQ(rowText(screen, 5), blankRow(40));
  EXPECT_EQ(rowText(screen, 6), padded(" 1200 ", 40));
  expectCursor(screen, 7, 1);
}

TEST_F(Screen40, NumberIsPrintedWithItsTrailingBlankAsOneItem) {
  fillWithMarker(screen);
  locate(screen, 2, 35);
  printNumber(screen, -1350, PrintEnd::Stay);  // "-1350 " just fits in columns 35 to 40
  EXPECT_EQ(rowText(screen, 2), Text(34, 'b') + "-1350 ");
  expectCursor(screen, 2, 41);
  // The wrap left by the full row is carried out first, then " 3 " covers three cells and the
  // marker 'c' shows in the fourth.
  printNumber(screen, 3, PrintEnd::Stay);
  EXPECT_EQ(rowText(screen, 3).substr(0, 4), " 3 c");
}

TEST(TextScreenNextZone, EndingMovesToTheNextWholeZoneOrEndsTheLine) {
  struct Case {
    int width, startColumn, itemLength;
    int rowAfter, columnAfter;  // row 1 is the start row
  };
  // Zones are 14 columns wide and start at 1, 15, 29, 43 and 57. The step goes to the next start
  // beyond the cursor if that whole zone fits: at 40 columns the zone at 29 would reach column 42,
  // so from column 15 on the line ends instead.
  const Case cases[] = {
      {40, 1, 3, 1, 15},   // 11 blanks behind the item
      {40, 1, 14, 2, 1},   // column 15: no whole zone fits behind it
      {40, 1, 0, 1, 15},   // an empty item in column 1: 14 blanks
      {40, 15, 0, 2, 1},   // a zone start moves a full zone, which does not fit
      {40, 1, 13, 1, 15},  // column 14
      {40, 1, 40, 2, 1},   // pending wrap
      {80, 1, 3, 1, 15},  {80, 29, 0, 1, 43},
      {80, 43, 1, 1, 57}, {80, 57, 0, 2, 1},  // the zone at column 71 is never reached
      {80, 50, 6, 1, 57},                     // column 56: one blank
  };
  for (const Case& c : cases) {
    TextScreen screen;
    setWidth(screen, c.width);
    clearScreen(screen);
    fillWithMarker(screen);
    locate(screen, 1, c.startColumn);
    printText(screen, letters(c.itemLength), PrintEnd::NextZone);
    EXPECT_EQ(screen.cursorRow, c.rowAfter)
        << c.width << " columns, from " << c.startColumn << ", length " << c.itemLength;
    EXPECT_EQ(screen.cursorColumn, c.columnAfter)
        << c.width << " columns, from " << c.startColumn << ", length " << c.itemLength;
    if (c.rowAfter == 1) {
      // The step is made of printed blanks that overwrite the row.
      const int end = c.startColumn + c.itemLength;
      EXPECT_EQ(rowText(screen, 1).substr(static_cast<std::size_t>(end - 1),
                                          static_cast<std::size_t>(c.columnAfter - end)),
                Text(static_cast<std::size_t>(c.columnAfter - end), ' '));
    } else {
      // A line end prints nothing: the rest of the row keeps its old cells.
      EXPECT_EQ(cellAt(screen, 2, 1).code, 'b');
    }
  }
}

TEST_F(Screen40, NextZoneItemsFormColumnsOfAListing) {
  printText(screen, "ABC", PrintEnd::NextZone);
  printText(screen, "DEF", PrintEnd::NewLine);
  // Fourteen letters fill the first zone and put the cursor at column 15, already a zone start.
  // The next zone does not fit, so the line ends and the item after it goes to row 3.
  printText(screen, letters(14), PrintEnd::NextZone);
  printText(screen, "GHI", PrintEnd::NewLine);
  EXPECT_EQ(rowText(screen, 1), padded("ABC" + Text(11, ' ') + "DEF", 40));
  EXPECT_EQ(rowText(screen, 2), padded(letters(14), 40));
  EXPECT_EQ(rowText(screen, 3), padded("GHI", 40));
}

// ---- tabTo ----

TEST(TextScreenTab, TargetColumnAndLineEnd) {
  struct Case {
    int width, startColumn, n;
    int rowAfter, columnAfter;  // row 1 is the start row
  };
  // Targets from 1 to the width are used as they are, and smaller ones become 1. Larger ones are
  // taken modulo the width, with 0 becoming 1: at 80 columns 100 gives 20 and 160 gives 1. A
  // target left of the cursor first causes a line end, while one equal to the cursor column moves
  // nothing.
  const Case cases[] = {
      {80, 1, 34, 1, 34}, {40, 20, 10, 2, 10}, {80, 1, 0, 1, 1},  {80, 1, 81, 1, 1},
      {80, 5, 0, 2, 1},   {80, 5, 81, 2, 1},   {80, 1, -7, 1, 1}, {80, 1, 100, 1, 20},
      {80, 3, 160, 2, 1}, {40, 7, 7, 1, 7},    {40, 7, 8, 1, 8},  {40, 41, 40, 2, 40},
      {40, 41, 1, 2, 1},  {40, 1, 40, 1, 40},  {40, 1, 85, 1, 5}, {80, 1, 80, 1, 80},
  };
  for (const Case& c : cases) {
    TextScreen screen;
    setWidth(screen, c.width);
    clearScreen(screen);
    fillWithMarker(screen);
    // Column 41 cannot be given to locate, so that start is made by printing one character in
    // column 40, which leaves the wrap pending.
    locate(screen, 1, std::min(c.startColumn, c.width));
    if (c.startColumn > c.width) printText(screen, "Z", PrintEnd::Stay);
    tabTo(screen, c.n);
    EXPECT_EQ(screen.cursorRow, c.rowAfter)
        << c.width << " columns, from " << c.startColumn << ", tabTo " << c.n;
    EXPECT_EQ(screen.cursorColumn, c.columnAfter)
        << c.width << " columns, from " << c.startColumn << ", tabTo " << c.n;
    // Blanks overwrite the cells from the start of the row (or from the old
    // cursor) up to the target; the cell at the target keeps its old code.
    const int from = c.rowAfter == 1 ? c.startColumn : 1;
    const Text row = rowText(screen, c.rowAfter);
    const Text marker(1, static_cast<char>('a' + c.rowAfter - 1));
    for (int column = from; column < c.columnAfter; ++column) {
      // Columns count from 1 but the text of a row is indexed from 0.
      EXPECT_EQ(row[static_cast<std::size_t>(column - 1)], ' ') << "column " << column;
    }
    EXPECT_EQ(row.substr(static_cast<std::size_t>(c.columnAfter - 1), 1), marker);
  }
}

// The 38 blanks before the text must blink like the text itself, so all columns from 1 to 42 are
// checked.
TEST_F(Screen80, TabBlanksAreInTheCurrentAttribute) {
  setColour(screen, 23, 0, 0);
  tabTo(screen, 39);
  printText(screen, "LHSC");
  for (int column = 1; column <= 42; ++column) {
    EXPECT_EQ(cellAt(screen, 1, column).attribute, 0x87) << column;
  }
  EXPECT_EQ(rowText(screen, 1), padded(Text(38, ' ') + "LHSC", 80));
}

// ---- The instructions page: printing upwards from row 25 ----

TEST_F(Screen40, PageFromRowTwentyFiveRollsUpIntoPlace) {
  // The long texts carry their own padding so that each 40-column row starts at the intended word;
  // a single blank too many or too few would shift all that follows.
  const std::vector<Text> texts = {
      "Press any key to start game...",
      "               Vorpax",
      "",
      "  You are the reverse arrow (It is      supposed to be a fighter with rakish    "
      "inverse swept wings).",
      "",
      "  Your mission is to zap the invading   Horde ships in your path. The Horde is  "
      "a huge mass of drone ships that is try- ing to get past the imperial fleet and  "
      "into the rich homeworld systems.",
      "",
      "  The Horde ships are unpredictable.    Some are Ghost ships. These will take   "
      "more than one hit or will vanish upon   being hit without a score increment.",
      "",
      "  The controls are simple: up and down  cursor control arrow keys for up and    "
      "down movement. F1 to fire.",
      "",
      "  Good hunting",
  };
  // Guards the texts themselves, so that a slip in the padding is reported here and not as a
  // puzzling layout failure below.
  const std::size_t lengths[] = {30, 21, 0, 101, 0, 192, 0, 156, 0, 106, 0, 14};
  for (std::size_t i = 0; i < texts.size(); ++i)
    ASSERT_EQ(texts[i].size(), lengths[i]) << i;

  setColour(screen, 9, 0);
  clearScreen(screen);
  // The first text stays on row 25, because its line end scrolls rows 1 to 24 and leaves the
  // cursor on row 24. Each later text is printed there and pushes the earlier ones up.
  locate(screen, 25, 1);
  for (const Text& text : texts)
    printText(screen, text);

  // Screen row of each 40-column piece: text number, first row.
  struct Placement {
    std::size_t text;
    int firstRow;
  };
  // Texts 1 to 11 take 22 rows in all, empty ones included. The line end after the last one moves
  // the block up once more, so it fills rows 2 to 23. Text 5, with 192 characters, takes five
  // rows, 8 to 12.
  const Placement placements[] = {{1, 2}, {3, 4}, {5, 8}, {7, 14}, {9, 19}, {11, 23}};
  // One entry more than there are rows, so that the index is the row number and entry 0 goes
  // unused.
  std::vector<Text> expected(26, blankRow(40));
  expected[25] = padded(texts[0], 40);
  for (const Placement& p : placements) {
    const Text& text = texts[p.text];
    for (std::size_t piece = 0; piece * 40 < text.size(); ++piece) {
      expected[static_cast<std::size_t>(p.firstRow) + piece] =
          padded(text.substr(piece * 40, 40), 40);
    }
  }
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(rowText(screen, row), expected[static_cast<std::size_t>(row)]) << "row " << row;
  }
  expectCursor(screen, 24, 1);
  EXPECT_EQ(rowText(screen, 22), blankRow(40));
  EXPECT_EQ(rowText(screen, 12), padded("into the rich homeworld systems.", 40));
}

// ---- Clearing, modes, widths and the key line ----

TEST_F(Screen40, ClearScreenFillsWithBlanksInTheCurrentAttribute) {
  fillWithMarker(screen);
  setColour(screen, 23, 0, 0);
  // Clearing sends the cursor home but leaves its visibility as it was, so it is switched on here
  // to be seen afterwards.
  locate(screen, 12, 12, 1);
  clearScreen(screen);
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(rowText(screen, row), blankRow(40)) << row;
    expectRowAttribute(screen, row, 0x87);
  }
  expectCursor(screen, 1, 1);
  EXPECT_TRUE(screen.cursorVisible);
  EXPECT_EQ(screen.width, 40);
  EXPECT_EQ(screen.foreground, 23);
}

// The marker overwrites the legend on row 25 as well, so its return proves that clearing draws it
// again, and in the new colours (0x1E) instead of those it was first shown in.
TEST_F(Screen40, ClearScreenRedrawsTheLegendWhileShown) {
  showKeyLine(screen);
  setColour(screen, 14, 1);
  fillWithMarker(screen);
  clearScreen(screen);
  EXPECT_EQ(rowText(screen, 25), "1       2       3       4       5       ");
  expectRowAttribute(screen, 25, 0x1E);
  EXPECT_EQ(rowText(screen, 24), blankRow(40));
  EXPECT_TRUE(screen.legendShown);
}

TEST_F(Screen40, SetScreenModeInColourTextModeChangesNothing) {
  setColour(screen, 14, 1, 3);
  printText(screen, "KEEP", PrintEnd::Stay);
  // A full copy taken beforehand allows all cells to be compared, not just the printed row.
  const TextScreen before = screen;
  setScreenMode(screen);
  EXPECT_EQ(screen.width, 40);
  EXPECT_EQ(screen.cells, before.cells);
  expectCursor(screen, 1, 5);
  EXPECT_EQ(screen.attribute, 0x1E);
  EXPECT_EQ(screen.border, 3);
}

TEST_F(Screen40, SetScreenModeFromAnotherModeResetsScreenAndColours) {
  // Sets the flag directly to stand for another mode. Leaving that mode resets colours, border,
  // cells and cursor, but the width of 40 stays.
  screen.colourTextMode = false;
  setColour(screen, 14, 1, 3);
  fillWithMarker(screen);
  locate(screen, 9, 9);
  setScreenMode(screen);
  EXPECT_TRUE(screen.colourTextMode);
  EXPECT_EQ(screen.width, 40);
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(rowText(screen, row), blankRow(40));
    expectRowAttribute(screen, row, 0x07);
  }
  EXPECT_EQ(screen.foreground, 7);
  EXPECT_EQ(screen.background, 0);
  EXPECT_EQ(screen.border, 0);
  EXPECT_EQ(screen.attribute, 0x07);
  expectCursor(screen, 1, 1);
}

// Rows 1 to 24 are cleared in plain 0x07, while row 25 is redrawn in the current attribute, 15 on
// 1 = 0x1F. The colours themselves survive the change.
TEST(TextScreenWidth, ChangeClearsToPlainBlanksAndKeepsTheColours) {
  TextScreen screen;
  clearScreen(screen);
  fillWithMarker(screen);
  setColour(screen, 15, 1, 2);
  // Column 70 does not exist at 40 columns, so the change has to bring the cursor home.
  locate(screen, 7, 70);
  setWidth(screen, 40);
  EXPECT_EQ(screen.width, 40);
  for (int row = 1; row <= 24; ++row) {
    EXPECT_EQ(rowText(screen, row), blankRow(40));
    expectRowAttribute(screen, row, 0x07);
  }
  EXPECT_EQ(rowText(screen, 25), blankRow(40));
  expectRowAttribute(screen, 25, 0x1F);
  expectCursor(screen, 1, 1);
  EXPECT_EQ(screen.attribute, 0x1F);
  EXPECT_EQ(screen.border, 2);
  EXPECT_EQ(screenView(screen).cells.size(), 25u * 40u);
}

TEST(TextScreenWidth, SameWidthAgainDoesNotClear) {
  TextScreen screen;
  setWidth(screen, 40);
  printText(screen, "STAYS", PrintEnd::Stay);
  // Setting the width already in use has no effect: the text and the cursor behind it remain. The
  // change to 80 below does clear.
  setWidth(screen, 40);
  EXPECT_EQ(rowText(screen, 1), padded("STAYS", 40));
  expectCursor(screen, 1, 6);
  setWidth(screen, 80);
  EXPECT_EQ(rowText(screen, 1), blankRow(80));
}

TEST(TextScreenWidth, OnlyFortyOrEightyColumns) {
  for (int columns : {0, 20, 39, 41, 79, 81, -40}) {
    TextScreen screen;
    EXPECT_FATAL(setWidth(screen, columns), error::kIllegalFunctionCall);
    // A fresh screen has 80 columns, and a refused width must leave that alone.
    EXPECT_EQ(screen.width, 80);
  }
}

// Each legend entry takes eight columns, so five fit at 40 columns and ten at 80.
TEST(TextScreenWidth, ChangeRedrawsTheLegendForTheNewWidth) {
  TextScreen screen;
  showKeyLine(screen);
  setWidth(screen, 40);
  EXPECT_EQ(rowText(screen, 25), "1       2       3       4       5       ");
  setWidth(screen, 80);
  EXPECT_EQ(rowText(screen, 25),
            "1       2       3       4       5       6       7       8       9       10      ");
}

TEST(TextScreenKeyLine, LegendAtEightyColumnsInTheCurrentAttribute) {
  TextScreen screen;
  setColour(screen, 0, 7);
  printText(screen, "ROW ONE", PrintEnd::Stay);
  showKeyLine(screen);
  EXPECT_EQ(rowText(screen, 25),
            "1       2       3       4       5       6       7       8       9       10      ");
  expectRowAttribute(screen, 25, 0x70);
  // Drawing the legend on row 25 does not move the cursor from its place behind the seven printed
  // characters.
  expectCursor(screen, 1, 8);
  EXPECT_EQ(rowText(screen, 1), padded("ROW ONE", 80));
}

TEST(TextScreenKeyLine, RedrawnOnlyWhenTheValueChanges) {
  TextScreen screen;
  setWidth(screen, 40);
  locate(screen, 25, 1);
  printText(screen, "ON ROW 25", PrintEnd::Stay);
  hideKeyLine(screen);  // already hidden
  EXPECT_EQ(rowText(screen, 25), padded("ON ROW 25", 40));

  setColour(screen, 14);
  showKeyLine(screen);
  setColour(screen, 4);
  showKeyLine(screen);  // already shown: keeps its yellow legend
  expectRowAttribute(screen, 25, 0x0E);

  hideKeyLine(screen);
  EXPECT_EQ(rowText(screen, 25), blankRow(40));
  // Hiding blanks the row in the colour current at that moment, 4, not in the one the legend was
  // drawn with.
  expectRowAttribute(screen, 25, 0x04);
  // Showing and hiding left the cursor on row 25, behind the nine characters printed there,
  // although locate would have refused that row while the legend was shown.
  expectCursor(screen, 25, 10);
}

TEST(TextScreenKeyLine, RowTwentyFiveIsNeverScrolledOver) {
  TextScreen screen;
  setWidth(screen, 40);
  showKeyLine(screen);
  locate(screen, 24, 1);
  // Each text of 41 letters scrolls twice from row 24, once for the wrap and once for its line
  // end, which makes 60 scrolls in all.
  for (int i = 0; i < 30; ++i)
    printText(screen, letters(41));
  EXPECT_EQ(rowText(screen, 25), "1       2       3       4       5       ");
  expectCursor(screen, 24, 1);
}

// ---- The text of a number ----

TEST(FormatNumber, TableOfValues) {
  struct Case {
    Single value;
    const char* text;
  };
  // Positive values and zero get a leading blank in the sign's place, and no zero stands before
  // the point. At most seven significant digits are kept. Fixed form is used for up to seven
  // integer digits, and below 1 when seven decimals are enough: .0000001 fits, while 0.00000015
  // needs eight and becomes 1.5E-07.
  const Case cases[] = {
      {3.0f, " 3"},
      {0.0f, " 0"},
      {-0.0f, " 0"},
      {-150.0f, "-150"},
      {100.0f, " 100"},
      {1200.0f, " 1200"},
      {-1350.0f, "-1350"},
      {148.0f, " 148"},
      {148.8f, " 148.8"},
      {149.0f, " 149"},
      {1234567.0f, " 1234567"},
      {12345678.0f, " 1.234568E+07"},
      {12345685.0f, " 1.234569E+07"},  // a tie at the eighth digit rounds away from zero
      {-12345685.0f, "-1.234569E+07"},
      {10000000.0f, " 1E+07"},
      {9999999.0f, " 9999999"},
      {0.21f, " .21"},
      {-0.5f, "-.5"},
      {0.0000001f, " .0000001"},
      {0.00000015f, " 1.5E-07"},
      {0.1f, " .1"},
      {-2.5f, "-2.5"},
      {65504.0f, " 65504"},
      {-123.456f, "-123.456"},
      {0.000015f, " .000015"},
      {2e-8f, " 2E-08"},
      {0.099999994f, " 9.999999E-02"},  // e = -8: scientific although n + e < 0
      {999999.9375f, " 999999.9"},
      {99999992.0f, " 9.999999E+07"},
      {5.9604644775390625e-08f, " 5.960464E-08"},  // 2^-24, 17 significant digits
      {FLT_MAX, " 3.402823E+38"},
      {-FLT_MAX, "-3.402823E+38"},
      {FLT_MIN, " 1.175494E-38"},
      {std::numeric_limits<Single>::denorm_min(), " 1.401298E-45"},
      {1e-40f, " 9.999946E-41"},
      {-1e-40f, "-9.999946E-41"},
      {1e38f, " 1E+38"},
      {-1e-20f, "-1E-20"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(formatNumber(c.value), c.text) << c.value;
  }
}

TEST(FormatNumber, CarryOutOfTheFirstDigitGivesOne) {
  struct Case {
    std::uint32_t bits;
    const char* text;
  };
  // Rounding to seven digits turns a row of nines into 10.00000, so the result must become a
  // single 1 with the exponent raised by one: 9.99999971718e-10 prints as 1E-09. The choice
  // between fixed and scientific form has to follow that new exponent, as .00001 shows.
  const Case cases[] = {
      {0x3089705f, " 1E-09"},   // 9.99999971718e-10
      {0x3727c5ac, " .00001"},  // 9.99999974738e-06
      {0x51ba43b7, " 1E+11"},   // 99999997952
      {0x5f0ac723, " 1E+19"},   // 9999999980506447872
  };
  for (const Case& c : cases) {
    // Building the value from its bit pattern fixes the exact single under test, without relying
    // on how a decimal literal is rounded.
    EXPECT_EQ(formatNumber(std::bit_cast<Single>(c.bits)), c.text) << std::hex << c.bits;
  }
}

// Infinity and NaN have no digits to print, so they end in the overflow error instead of producing
// a text.
TEST(FormatNumber, ValueThatIsNotANumberIsOverflow) {
  EXPECT_FATAL(formatNumber(std::numeric_limits<Single>::infinity()), error::kOverflow);
  EXPECT_FATAL(formatNumber(std::numeric_limits<Single>::quiet_NaN()), error::kOverflow);
}

}  // namespace
}  // namespace vorpax
