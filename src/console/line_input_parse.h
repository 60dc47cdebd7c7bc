#pragma once
// Turning a finished input line into the answer to a question. Pure functions of
// the line: they never fail, they report whether the line is accepted, so the
// line editor asks again after "Redo from start" and tests can drive them alone.

#include <optional>

#include "console/random.h"
#include "console/text.h"

namespace vorpax {

// The answer to a text question, or nothing when the line is refused.
//
// Blanks, tabs and code 10 at the start are skipped. A leading double quote
// starts a quoted text, which runs to the next double quote (or the end of the
// line when there is none); only blanks (code 32) may follow the closing quote.
// Otherwise the text runs to the end of the line with its trailing blanks
// (code 32 only) removed, and any comma refuses the line: it would start a second
// item. A double quote after the first character is an ordinary character.
std::optional<Text> parseTextAnswer(const Text& line);

struct NumberAnswer {
  // Refused: "Redo from start". Overflow and TypeMismatch: their error line,
  // then "Redo from start".
  enum class Outcome { Accepted, Refused, Overflow, TypeMismatch };
  Outcome outcome = Outcome::Refused;
  Single value = 0;  // the answer when Accepted; 0 otherwise
};

// The answer to a number question.
//
// Forms (letters in either case), after blanks, tabs and code 10:
// - Decimal: sign, digits, point, digits, exponent (E or D, sign, digits); every
//   part may be missing, missing digits read as 0 ("", "-", ".", "E5", "1E" and
//   "1." are 0, 0, 0, 0, 1 and 1). Codes 9, 10, 13 and 32 are ignored anywhere
//   in it, up to its type mark. Correctly rounded to the nearest single; beyond
//   the largest single is Overflow; too small for the smallest denormal is 0.
// - &H hexadecimal, &O or & octal digits, nothing between them. Up to 16 bits a
//   signed 16-bit value, up to 32 bits a signed 32-bit value; more than 32
//   significant bits is Overflow. A sign belongs to decimals only: in "-&H1" the
//   & is a type mark on an empty decimal and the H refuses the line.
// - One type mark may follow: ! or #; % or & only on a number written without
//   point or exponent whose exact value fits a signed 16- or 32-bit integer,
//   else TypeMismatch. Only blanks (code 32) may follow.
// The line is judged from left to right and its first fault is reported: an
// Overflow in the number before a bad mark, a bad mark before trailing rubbish.
// A zero answer is always +0 (so "-0" seeds like "0").
NumberAnswer parseNumberAnswer(const Text& line);

}  // namespace vorpax
