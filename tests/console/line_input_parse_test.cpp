/*
 * Checks the two functions that judge a finished line: parseTextAnswer, which gives a text or
 * nothing, and parseNumberAnswer, which gives an outcome together with a single. Tables pair lines
 * with expected results and share one test body per table type, so a new case needs just a new
 * row. Two further tests work without a table: one prints singles and reads them back, the other
 * builds short lines from a small alphabet and checks rules that hold whatever the line says. No
 * console is involved, and a case does not depend on an earlier one.
 */
#include "console/line_input_parse.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <ostream>
#include <string>

namespace vorpax {
namespace {

using Outcome = NumberAnswer::Outcome;

// Parentheses matter here: with braces the two arguments would be taken as a list of characters,
// not as a count and a character.
std::string repeat(char c, std::size_t n) {
  return std::string(n, c);
}

// ---------------------------------------------------------------- text answers

struct TextCase {
  // Becomes part of the test name, so it may hold letters, digits and underscores and must be
  // unique within its table.
  const char* name;
  Text line;
  // An empty text is an accepted answer, so a refusal needs a state of its own.
  std::optional<Text> answer;  // nothing: refused
};

// googletest finds this overload by the argument's type and prints the case name in its messages
// instead of the bytes of the struct.
void PrintTo(const TextCase& c, std::ostream* os) {
  *os << c.name;
}

class TextAnswer : public testing::TestWithParam<TextCase> {};

TEST_P(TextAnswer, IsTheExpectedTextOrRefused) {
  const TextCase& c = GetParam();
  EXPECT_EQ(parseTextAnswer(c.line), c.answer);
}

const std::optional<Text> kRefused = std::nullopt;

// After leading blanks, a quote as first character opens a quoted text that runs to the next quote
// or to the end of the line; behind a closing quote only blanks may follow. A doubled quote is
// therefore no escape: in "ab""cd" the second quote closes the text and the third one refuses the
// line. Trailing blanks are cut from the right until another code appears, so in "Smith", blank,
// tab, blank, blank the last two go and the blank before the tab stays.
INSTANTIATE_TEST_SUITE_P(
    LineInput, TextAnswer,
    testing::Values(
        // The answers of the questions the game asks.
        TextCase{"SmithBetweenBlanks", "  Smith  ", "Smith"},
        TextCase{"CommaIsASecondItem", "Smith, John", kRefused},
        TextCase{"QuotedCommaIsKept", "\"Smith, John\"", "Smith, John"},
        TextCase{"OpeningQuoteOnlyTakesTheRest", "\"Smith, John", "Smith, John"},
        TextCase{"Letter", "Y", "Y"},
        // Empty answers.
        TextCase{"EmptyLine", "", ""}, TextCase{"AllBlanks", "     ", ""},
        TextCase{"EmptyQuotes", "\"\"", ""}, TextCase{"LoneQuote", "\"", ""},
        TextCase{"LeadingTabsAndLineFeedsOnly", "\t\n\t", ""},
        // Leading blanks, tabs and code 10 go; code 13 is an ordinary character.
        TextCase{"LeadingTabLineFeedBlank", "\t\n Smith", "Smith"},
        TextCase{"LeadingCarriageReturnStays", "\r Smith", "\r Smith"},
        // Only trailing blanks (code 32) go.
        TextCase{"TrailingTabStays", "Smith\t", "Smith\t"},
        TextCase{"BlanksAfterTrailingTabGo", "Smith \t  ", "Smith \t"},
        TextCase{"TrailingLineFeedStays", "Smith\n", "Smith\n"},
        TextCase{"InnerBlanksStay", "Jo  Ann", "Jo  Ann"},
        // Commas anywhere refuse an unquoted line.
        TextCase{"TrailingComma", "Smith,", kRefused}, TextCase{"LoneComma", ",", kRefused},
        TextCase{"LeadingComma", "  ,Smith", kRefused},
        // Quoted texts.
        TextCase{"QuotesBetweenBlanks", "  \"Smith\"   ", "Smith"},
        TextCase{"BlanksInsideQuotesStay", "\"  a  \"", "  a  "},
        TextCase{"QuoteAfterFirstCharacterIsOrdinary", "Sm\"ith\"", "Sm\"ith\""},
        TextCase{"LetterAfterClosingQuote", "\"Smith\" x", kRefused},
        TextCase{"CommaAfterClosingQuote", "\"Smith\",John", kRefused},
        TextCase{"SecondQuotedText", "\"ab\"\"cd\"", kRefused},
        TextCase{"TabAfterClosingQuote", "\"Smith\"\t", kRefused},
        // Any code is kept as it is.
        TextCase{"HighAndControlCodes", "\xFE\x01\xE1", "\xFE\x01\xE1"},
        // The longest line the editor makes.
        TextCase{"LongestLine", repeat('A', 255), repeat('A', 255)},
        TextCase{"LongestLineEndingInComma", repeat('A', 254) + ",", kRefused},
        TextCase{"LongestLineOpeningQuote", "\"" + repeat('B', 254), repeat('B', 254)}),
    [](const testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

// -------------------------------------------------------------- number answers

struct NumberCase {
  const char* name;
  Text line;
  Outcome outcome;
  // Cases that are not accepted leave this out, so the test also demands a plain +0 beside each
  // failed outcome.
  Single value = 0;  // expected when Accepted, and 0 otherwise
};

void PrintTo(const NumberCase& c, std::ostream* os) {
  *os << c.name;
}

// Several tables below are instantiated on this one fixture. Their prefixes keep the test names
// apart, which is why AllBlanks can appear both in DecimalForms and in LongestLines.
class NumberAnswerTable : public testing::TestWithParam<NumberCase> {};

// Values are compared bit for bit, so a -0 where +0 belongs is caught.
TEST_P(NumberAnswerTable, HasTheExpectedOutcomeAndValue) {
  // The value is compared even when the outcome is not Accepted, so a half-read number left in a
  // refused answer fails the test.
  const NumberCase& c = GetParam();
  NumberAnswer answer = parseNumberAnswer(c.line);
  EXPECT_EQ(answer.outcome, c.outcome);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(answer.value), std::bit_cast<std::uint32_t>(c.value))
      << "value " << testing::PrintToString(answer.value) << ", expected "
      << testing::PrintToString(c.value);
}

constexpr Outcome kOk = Outcome::Accepted;
constexpr Outcome kRedo = Outcome::Refused;
constexpr Outcome kOverflow = Outcome::Overflow;
constexpr Outcome kMismatch = Outcome::TypeMismatch;
// 2^128 - 2^104, about 3.4028235E38.
constexpr Single kLargest = std::numeric_limits<Single>::max();
// 2^-149, about 1.4E-45. The limit called min() would be the smallest normal single, which is far
// larger.
constexpr Single kSmallest = std::numeric_limits<Single>::denorm_min();

// One name function for the number tables. It fixes the parameter type, where the text table
// writes its own lambda.
auto caseName = [](const testing::TestParamInfo<NumberCase>& info) {
  return std::string(info.param.name);
};

// One sample of each kind of result. "12 00" is read as 1200 because blanks inside a decimal
// number are passed over. "32768%" is one above the largest signed 16-bit value and is a mismatch,
// while "1E39" is beyond the largest single and is an overflow. "&HFFFF" has all 16 bits set and
// is read as signed, so it gives -1 and not 65535.
INSTANTIATE_TEST_SUITE_P(AnswersOfTheQuestion, NumberAnswerTable,
                         testing::Values(NumberCase{"EmptyLine", "", kOk, 0},
                                         NumberCase{"Plain", "1200", kOk, 1200},
                                         NumberCase{"BlankInside", "12 00", kOk, 1200},
                                         NumberCase{"Exponent", "1.5E3", kOk, 1500},
                                         NumberCase{"Negative", "-7", kOk, -7},
                                         NumberCase{"LettersAfterDigits", "12ABC", kRedo},
                                         NumberCase{"Letters", "ABC", kRedo},
                                         NumberCase{"Comma", "1,2", kRedo},
                                         NumberCase{"TooLarge", "1E39", kOverflow},
                                         NumberCase{"PercentBeyond16Bits", "32768%", kMismatch},
                                         NumberCase{"PercentWithPoint", "5.0%", kMismatch},
                                         NumberCase{"Hex", "&H10", kOk, 16},
                                         NumberCase{"HexAllOnes", "&HFFFF", kOk, -1}),
                         caseName);

// Sign, digits, point, fraction and exponent may each be left out, and what is not there counts as
// zero. "E5" has an empty mantissa, so it is 0 times 10^5 and still accepted; "1E+" has an empty
// exponent and stays 1. "EXIT" shows the limit of this: its E is taken as the exponent letter and
// the X then refuses the line. Space codes join the parts around them, so "1E", tab, "-", code 13,
// "2" reads as 1E-2, but "5 -3" fails since a minus cannot follow digits.
INSTANTIATE_TEST_SUITE_P(
    DecimalForms, NumberAnswerTable,
    testing::Values(
        NumberCase{"ThousandWithBlank", "1 000", kOk, 1000},
        NumberCase{"BlankAfterSign", "- 5", kOk, -5}, NumberCase{"PlusSign", "+5", kOk, 5},
        NumberCase{"ExponentD", "1D2", kOk, 100}, NumberCase{"LowerCaseD", "1d2", kOk, 100},
        NumberCase{"LowerCaseE", "1e2", kOk, 100},
        NumberCase{"NegativeExponent", "2.5D-1", kOk, 0.25f},
        NumberCase{"PlusExponent", "2E+2", kOk, 200}, NumberCase{"Fraction", "0.1", kOk, 0.1f},
        // Entries without digits.
        NumberCase{"AllBlanks", "    ", kOk, 0}, NumberCase{"LonePlus", "+", kOk, 0},
        NumberCase{"LoneMinus", "-", kOk, 0}, NumberCase{"LonePoint", ".", kOk, 0},
        NumberCase{"LoneE", "E", kOk, 0}, NumberCase{"LoneD", "d", kOk, 0},
        NumberCase{"ExponentWithoutMantissa", "E5", kOk, 0},
        NumberCase{"SignedExponentWithoutMantissa", "-E5", kOk, 0},
        // Parts that may be missing.
        NumberCase{"ExponentWithoutDigits", "1E", kOk, 1},
        NumberCase{"ExponentSignWithoutDigits", "1E+", kOk, 1},
        NumberCase{"PointWithoutFraction", "1.", kOk, 1},
        NumberCase{"FractionOnly", ".5", kOk, 0.5f},
        NumberCase{"SignAndFractionOnly", "+.5", kOk, 0.5f},
        NumberCase{"NegativeFractionOnly", "-.25", kOk, -0.25f},
        // Blanks, tabs, code 10 and code 13 inside a decimal number are passed over.
        NumberCase{"TabInside", "1\t2", kOk, 12}, NumberCase{"LineFeedInside", "1\n2", kOk, 12},
        NumberCase{"CarriageReturnInside", "1\r2", kOk, 12},
        NumberCase{"SpacedEverywhere", " - 1 . 5 E + 3 ", kOk, -1500},
        NumberCase{"MixedSpaceInExponent", "1E\t-\r2", kOk, 0.01f},
        NumberCase{"ThreeGroups", "1 2 3", kOk, 123},
        NumberCase{"LeadingTabLineFeed", " \t\n7", kOk, 7},
        NumberCase{"LeadingCarriageReturn", "\r7", kOk, 7},
        NumberCase{"TrailingTab", "7\t", kOk, 7}, NumberCase{"TrailingBlanks", "7   ", kOk, 7},
        // What cannot continue a number refuses the line.
        NumberCase{"SecondNumber", "5 -3", kRedo}, NumberCase{"SecondPoint", "1.2.3", kRedo},
        NumberCase{"SecondExponent", "1E2E3", kRedo}, NumberCase{"TwoSigns", "--5", kRedo},
        NumberCase{"MinusAfterDigits", "1-2", kRedo},
        NumberCase{"LetterAfterExponent", "EXIT", kRedo}, NumberCase{"TrailingComma", "5,", kRedo},
        NumberCase{"LeadingQuote", "\"5\"", kRedo}, NumberCase{"HighCode", "5\xFF", kRedo}),
    caseName);

// Range is judged after rounding to the nearest single, not on the written value. "3.4028235E38"
// is slightly above the largest single and still gives it, and the two 39-digit texts differ by 1
// yet fall on opposite sides of the edge. At the small end half the smallest denormal is about
// 7.006E-46, so 8E-46 rounds up to it and 7E-46 goes to 0. Singles from 2^24 on are 2 apart:
// 16777217 lies between 16777216 and 16777218 and takes the even one, as 16777219 takes 16777220.
INSTANTIATE_TEST_SUITE_P(
    ZeroRangeAndRounding, NumberAnswerTable,
    testing::Values(
        // Zero is always +0.
        NumberCase{"NegativeZero", "-0", kOk, 0},
        NumberCase{"NegativeZeroWithExponent", "-0.0E5", kOk, 0},
        NumberCase{"NegativeUnderflow", "-1E-50", kOk, 0},
        NumberCase{"ZeroWithHugeExponent", "0E99999999", kOk, 0},
        // The largest single and the edge where the nearest single is no longer finite:
        // 2^128 - 2^103 lies halfway and goes to the even neighbour, 2^128.
        NumberCase{"LargestPrinted", "3.402823E+38", kOk, 3.402823e38f},
        NumberCase{"LargestSingle", "3.4028235E38", kOk, kLargest},
        NumberCase{"JustBelowOverflowEdge", "340282356779733661637539395458142568447", kOk,
                   kLargest},
        NumberCase{"OverflowEdge", "340282356779733661637539395458142568448", kOverflow},
        NumberCase{"JustAboveLargest", "3.4028236E38", kOverflow},
        NumberCase{"BeyondLargest", "3.5E38", kOverflow},
        NumberCase{"NegativeBeyondLargest", "-3.5E38", kOverflow},
        NumberCase{"HugeExponent", "1E99999999", kOverflow},
        NumberCase{"LargePowerOfTen", "1E38", kOk, 1e38f},
        // Denormals are held; below half the smallest one is 0.
        NumberCase{"Denormal", "1E-40", kOk, 1e-40f},
        NumberCase{"SmallestDenormal", "1.4E-45", kOk, kSmallest},
        NumberCase{"RoundsUpToSmallestDenormal", "8E-46", kOk, kSmallest},
        NumberCase{"BelowHalfSmallestDenormal", "7E-46", kOk, 0},
        NumberCase{"FarBelow", "1E-46", kOk, 0},
        NumberCase{"HugeNegativeExponent", "1E-99999999", kOk, 0},
        // Correct rounding from the decimal text, ties to even.
        NumberCase{"TieToEvenBelow", "16777217", kOk, 16777216.0f},
        NumberCase{"TieToEvenAbove", "16777219", kOk, 16777220.0f},
        NumberCase{"ExactMidpointGoesEven", "1.000000059604644775390625", kOk, 1.0f},
        // Rounding first to double would land on the midpoint and then go to 1.
        NumberCase{"JustAboveMidpoint", "1.00000005960464477539062500001", kOk,
                   1.00000011920928955078125f}),
    caseName);

// The width follows from the value, not from the number of digits written. "&H0000FFFF" fits 16
// bits and is read as signed 16-bit, giving -1; "&H10000" needs 17 bits and is read as signed
// 32-bit, giving 65536. "&H8000" is 32768 - 65536 = -32768. The 32-bit value 2147483647 of
// "&H7FFFFFFF" has no exact single, so the expected answer is its neighbour 2147483648. In octal
// "&17" is 8 + 7 = 15, and "&O40000000000" is 2^32, the first value past 32 bits. Blanks are
// accepted before the & and at the end, not between.
INSTANTIATE_TEST_SUITE_P(
    HexAndOctal, NumberAnswerTable,
    testing::Values(
        NumberCase{"HexLargestPositive16", "&H7FFF", kOk, 32767},
        NumberCase{"HexSmallest16", "&H8000", kOk, -32768},
        NumberCase{"OctalAllOnes16", "&O177777", kOk, -1},
        NumberCase{"OctalWithoutO", "&17", kOk, 15}, NumberCase{"LowerCase", "&hfF", kOk, 255},
        NumberCase{"LowerCaseO", "&o17", kOk, 15},
        NumberCase{"LeadingBlanksAndTab", " \t&H10", kOk, 16},
        NumberCase{"LeadingZerosDoNotWiden", "&H0000FFFF", kOk, -1},
        // Beyond 16 bits: signed 32-bit.
        NumberCase{"Hex17Bits", "&H10000", kOk, 65536},
        NumberCase{"OctalSmallest17Bits", "&O200000", kOk, 65536},
        NumberCase{"HexLargestPositive32", "&H7FFFFFFF", kOk, 2147483648.0f},
        NumberCase{"HexSmallest32", "&H80000000", kOk, -2147483648.0f},
        NumberCase{"HexAllOnes32", "&HFFFFFFFF", kOk, -1},
        NumberCase{"OctalAllOnes32", "&O37777777777", kOk, -1},
        // Beyond 32 bits there is no integer to read it as.
        NumberCase{"Hex33Bits", "&H100000000", kOverflow},
        NumberCase{"Octal33Bits", "&O40000000000", kOverflow},
        // No digits.
        NumberCase{"LoneHexPrefix", "&H", kOk, 0}, NumberCase{"LoneOctalPrefix", "&O", kOk, 0},
        NumberCase{"LoneAmpersand", "&", kOk, 0},
        // No blanks inside, no foreign digits.
        NumberCase{"BlankAfterPrefix", "&H 10", kRedo},
        NumberCase{"BlankAfterAmpersand", "& H10", kRedo},
        NumberCase{"BlankBetweenDigits", "&H1 0", kRedo}, NumberCase{"NotAHexDigit", "&H1G", kRedo},
        NumberCase{"NotAnOctalDigit", "&O8", kRedo},
        NumberCase{"DecimalDigitInOctal", "&19", kRedo}, NumberCase{"HexPoint", "&H1.5", kRedo},
        NumberCase{"TrailingTabAfterHex", "&H10\t", kRedo},
        NumberCase{"TrailingBlanksAfterHex", "&H10  ", kOk, 16},
        // A sign is no part of these forms: the & is then a type mark and the H is rubbish.
        NumberCase{"MinusBeforeHex", "-&H1", kRedo}, NumberCase{"PlusBeforeHex", "+&H1", kRedo},
        NumberCase{"MinusAndTypeMark", "-&", kOk, 0}),
    caseName);

// With % and & the way the number is written counts as well as its size: "1.%" and "1E2%" are
// whole but contain a point or an exponent, so they mismatch. The & check uses the exact written
// value, which is why "2147483647&" passes although its single is 2147483648. Hexadecimal values
// are checked after their sign is applied: "&HFFFF%" is -1 and fits, "&H10000%" is 65536 and does
// not. A decimal number may have blanks or tabs before its mark, a hexadecimal one may not. Behind
// a mark a blank is accepted and a tab refuses the line.
INSTANTIATE_TEST_SUITE_P(
    TypeMarks, NumberAnswerTable,
    testing::Values(
        NumberCase{"Single", "5!", kOk, 5}, NumberCase{"Double", "5.5#", kOk, 5.5f},
        NumberCase{"SingleAfterBlank", "5 !", kOk, 5},
        NumberCase{"DoubleAfterTabAndBlank", "5\t #", kOk, 5},
        NumberCase{"DoubleOnExponent", "1D2#", kOk, 100},
        NumberCase{"BlanksAfterMark", "5!   ", kOk, 5},
        NumberCase{"MarkOnEmptyNumber", "%", kOk, 0},
        // % : whole numbers written as such that fit 16 bits.
        NumberCase{"Percent", "5%", kOk, 5}, NumberCase{"PercentBlank", "5 %", kOk, 5},
        NumberCase{"PercentLargest", "32767%", kOk, 32767},
        NumberCase{"PercentSmallest", "-32768%", kOk, -32768},
        NumberCase{"PercentBelowSmallest", "-32769%", kMismatch},
        NumberCase{"PercentWithExponent", "1E2%", kMismatch},
        NumberCase{"PercentAfterBarePoint", "1.%", kMismatch},
        NumberCase{"PercentOnLonePoint", ".%", kMismatch},
        NumberCase{"PercentFarBeyond", "99999999999999999999%", kMismatch},
        // & : whole numbers written as such that fit 32 bits; the check is on the
        // written value, the answer is its nearest single.
        NumberCase{"LongLargest", "2147483647&", kOk, 2147483648.0f},
        NumberCase{"LongSmallest", "-2147483648&", kOk, -2147483648.0f},
        NumberCase{"LongBeyondLargest", "2147483648&", kMismatch},
        NumberCase{"LongBelowSmallest", "-2147483649&", kMismatch},
        NumberCase{"LongWithPoint", "5.0&", kMismatch},
        NumberCase{"LongWithExponent", "1D2&", kMismatch},
        NumberCase{"LongAfterBlank", "70000 &", kOk, 70000},
        // Marks after hexadecimal and octal: only directly.
        NumberCase{"HexSingle", "&H10!", kOk, 16},
        NumberCase{"HexPercentAllOnes", "&HFFFF%", kOk, -1},
        NumberCase{"HexPercentSmallest", "&H8000%", kOk, -32768},
        NumberCase{"HexPercent17Bits", "&H10000%", kMismatch},
        NumberCase{"HexLong17Bits", "&H10000&", kOk, 65536},
        NumberCase{"HexLongAllOnes32", "&HFFFFFFFF&", kOk, -1},
        NumberCase{"OctalLong", "&O17&", kOk, 15}, NumberCase{"HexMarkAfterBlank", "&H10 %", kRedo},
        NumberCase{"HexSingleAfterBlank", "&H10 !", kRedo},
        // One mark, then only blanks.
        NumberCase{"TwoMarks", "5!!", kRedo}, NumberCase{"TwoDifferentMarks", "5%!", kRedo},
        NumberCase{"LetterAfterMark", "5! x", kRedo}, NumberCase{"TabAfterMark", "5!\t", kRedo},
        NumberCase{"NumberAfterMark", "5% 3", kRedo}),
    caseName);

// The line is judged from its start: the first fault is the one reported.
INSTANTIATE_TEST_SUITE_P(
    Precedence, NumberAnswerTable,
    testing::Values(NumberCase{"OverflowBeforeMark", "1E39%", kOverflow},
                    NumberCase{"OverflowWithDoubleMark", "1E39#", kOverflow},
                    NumberCase{"OverflowBeforeRubbish", "1E39X", kOverflow},
                    NumberCase{"OverflowBeforeComma", "1E39,2", kOverflow},
                    NumberCase{"HexOverflowBeforeMark", "&H100000000&", kOverflow},
                    NumberCase{"HexOverflowBeforeRubbish", "&H123456789Z", kOverflow},
                    NumberCase{"MismatchBeforeRubbish", "32768%X", kMismatch},
                    NumberCase{"MismatchBeforeComma", "5.0%,1", kMismatch},
                    NumberCase{"RubbishBeforeOverflow", "X1E39", kRedo}),
    caseName);

// Lines as long as the editor makes them (255 codes).
INSTANTIATE_TEST_SUITE_P(
    LongestLines, NumberAnswerTable,
    testing::Values(NumberCase{"ManyDigits", repeat('1', 255), kOverflow},
                    NumberCase{"ManyDigitsScaledDown", repeat('1', 250) + "E-260", kOk,
                               1.1111111111111111111111111111111111e-11f},
                    NumberCase{"LeadingZeros", repeat('0', 250) + "12345", kOk, 12345},
                    NumberCase{"AllZeros", repeat('0', 255), kOk, 0},
                    NumberCase{"DigitThenBlanks", "1" + repeat(' ', 254), kOk, 1},
                    NumberCase{"AllBlanks", repeat(' ', 255), kOk, 0},
                    NumberCase{"TinyFraction", "." + repeat('0', 44) + "1" + repeat('0', 209), kOk,
                               kSmallest},
                    NumberCase{"UnderflowingFraction", "." + repeat('0', 253) + "1", kOk, 0},
                    NumberCase{"HexLeadingZeros", "&H" + repeat('0', 250) + "FFF", kOk, 4095},
                    NumberCase{"HexTooLong", "&H" + repeat('F', 253), kOverflow},
                    NumberCase{"BlankSeparatedDigits",
                               [] {
                                 // 127 times a digit and a blank, then one more digit: 255 codes
                                 // in all. The blanks drop out and leave 128 digits, about
                                 // 1.1E127, so the line overflows instead of being read as many
                                 // small numbers.
                                 Text line;
                                 for (int i = 0; i < 127; ++i)
                                   line += "1 ";
                                 return line + "1";
                               }(),
                               kOverflow}),
    caseName);

// Printing a single with 9 significant digits names it uniquely, so a correctly
// rounded reading gives back the very same single, normal or denormal.
TEST(NumberAnswer, NineDigitTextsGiveBackTheirSingle) {
  int checked = 0;
  for (std::uint32_t i = 0; i < 200'000; ++i) {
    // Multiplying by an odd number modulo 2^32 never gives the same result for two different
    // factors, so these are 200,000 distinct bit patterns spread over signs, exponents and
    // fractions.
    std::uint32_t bits = i * 2'654'435'761u;
    Single value = std::bit_cast<Single>(bits);
    // Infinities and NaNs have no decimal text the parser reads. Zero is left out because -0 is
    // read back as +0, which would fail the comparison of the bits.
    if (!std::isfinite(value) || value == 0) continue;
    // The longest texts, such as -1.17549435e-38, take 15 characters and the closing zero.
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    NumberAnswer answer = parseNumberAnswer(text);
    // The printed text may lie a little above the single it names. For the largest one it is
    // 3.40282347e+38, which must still be accepted.
    ASSERT_EQ(answer.outcome, Outcome::Accepted) << text;
    ASSERT_EQ(std::bit_cast<std::uint32_t>(answer.value), bits) << text;
    ++checked;
  }
  // About one pattern in 256 is an infinity or a NaN, roughly 800 of the 200,000. A count far
  // below the rest would mean that the loop skips values it should test.
  EXPECT_GT(checked, 190'000);
}

// Every short line made of the codes that matter to the forms: the parsers never
// fail, and a number answer carries a value only when it is accepted.
TEST(LineInputParsers, ShortLinesOfSignificantCodesAreAlwaysJudged) {
  // Several codes have more than one role: E is an exponent letter and a hexadecimal digit, &
  // opens a hexadecimal or octal form and is a type mark, and 9 is a digit that octal refuses.
  const std::string alphabet = "19.-+EH&%!, \t\"";
  std::size_t lines = 0;
  auto visit = [&](const Text& line) {
    ++lines;
    NumberAnswer number = parseNumberAnswer(line);
    if (number.outcome == Outcome::Accepted) {
      EXPECT_TRUE(std::isfinite(number.value)) << line;
      // The comparison with 0 comes first because a negative number also has its sign bit set;
      // together the two conditions single out -0.
      EXPECT_FALSE(number.value == 0 && std::signbit(number.value)) << line;
    } else {
      // Four characters are enough to get here by overflow, with "1E99", as well as by refusal.
      EXPECT_EQ(std::bit_cast<std::uint32_t>(number.value), 0u) << line;
    }
    std::optional<Text> text = parseTextAnswer(line);
    if (text) {
      // Parsing takes codes off the ends and changes nothing between them, so the answer must be
      // one unbroken piece of the line. An empty answer is found in any line.
      EXPECT_NE(line.find(*text), Text::npos) << line;
    }
  };
  Text line;
  // The lambda receives itself as an argument, since it cannot use its own name inside its body
  // while its type is still being deduced.
  auto grow = [&](auto& self, int depth) -> void {
    // Visiting before the depth check judges the shorter lines too, starting with the empty one.
    visit(line);
    if (depth == 0) return;
    for (char c : alphabet) {
      line.push_back(c);
      self(self, depth - 1);
      // One line is shared by all levels, so each character must come off again before the next
      // takes its place.
      line.pop_back();
    }
  };
  grow(grow, 4);
  // 14 characters and lengths 0 to 4 give 1 + 14 + 196 + 2744 + 38416 = 41371 lines.
  EXPECT_GT(lines, 40'000u);
}

}  // namespace
}  // namespace vorpax
