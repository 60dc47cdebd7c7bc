#include "console/line_input_parse.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace vorpax {

namespace {

using Outcome = NumberAnswer::Outcome;

constexpr unsigned kBlank = 32;
constexpr unsigned kTab = 9;
constexpr unsigned kLineFeed = 10;
constexpr unsigned kCarriageReturn = 13;
constexpr char kQuote = '"';

bool isLeadingSpace(unsigned c) {
  return c == kBlank || c == kTab || c == kLineFeed;
}
// Inside a decimal number a carriage return is passed over as well.
bool isNumberSpace(unsigned c) {
  return isLeadingSpace(c) || c == kCarriageReturn;
}
bool isBlank(unsigned c) {
  return c == kBlank;
}

std::size_t skipWhile(const Text& line, std::size_t i, bool (*skip)(unsigned)) {
  while (i < line.size() && skip(codeAt(line, i)))
    ++i;
  return i;
}

bool isDigit(int c) {
  return c >= '0' && c <= '9';
}
int upper(int c) {
  return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
}

// The value of c as a digit of the base (8 or 16), or -1.
int digitIn(int c, int base) {
  c = upper(c);
  int value = isDigit(c) ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
  return value < base ? value : -1;
}

bool fitsInt16(std::int64_t v) {
  return v >= -32'768 && v <= 32'767;
}
bool fitsInt32(std::int64_t v) {
  return v >= -2'147'483'648LL && v <= 2'147'483'647LL;
}

// A number read from the line, before its type mark.
struct ReadNumber {
  Outcome outcome = Outcome::Accepted;  // Accepted or Overflow
  Single value = 0;
  // The exact whole number for the checks of the % and & marks; absent when the
  // number is written with a point or an exponent. Saturated far outside 32 bits.
  std::optional<std::int64_t> wholeValue;
  std::size_t end = 0;  // where the line goes on after the number
};

// &H, &O or & and their digits. The value is read as the bit pattern of a signed
// integer: 16 bits when it fits there, else 32 bits.
ReadNumber readRadixNumber(const Text& line, std::size_t i) {
  ++i;  // the &
  int base = 8;
  if (i < line.size() && upper(line[i]) == 'H') {
    base = 16;
    ++i;
  } else if (i < line.size() && upper(line[i]) == 'O') {
    ++i;
  }
  constexpr std::uint64_t kLargest = 0xFFFF'FFFF;
  std::uint64_t bits = 0;
  bool tooLong = false;
  for (int digit; i < line.size() && (digit = digitIn(line[i], base)) >= 0; ++i) {
    if (!tooLong) bits = bits * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
    tooLong = tooLong || bits > kLargest;
  }
  ReadNumber number;
  number.end = i;
  // Beyond 32 bits there is no integer to read it as.
  if (tooLong) {
    number.outcome = Outcome::Overflow;
    return number;
  }
  std::int64_t value = static_cast<std::int64_t>(bits);
  if (bits <= 0xFFFF) {
    if (bits >= 0x8000) value -= 0x1'0000;
  } else if (bits >= 0x8000'0000) {
    value -= 0x1'0000'0000LL;
  }
  number.value = static_cast<Single>(value);
  number.wholeValue = value;
  return number;
}

ReadNumber readDecimalNumber(const Text& line, std::size_t i) {
  // The code at the next position that is not a number space, or -1 at the end.
  auto next = [&]() -> int {
    i = skipWhile(line, i, isNumberSpace);
    return i < line.size() ? static_cast<int>(codeAt(line, i)) : -1;
  };
  auto takeDigits = [&](std::string& into) {
    for (int c; isDigit(c = next()); ++i)
      into += static_cast<char>(c);
  };

  bool negative = false;
  if (int c = next(); c == '+' || c == '-') {
    negative = c == '-';
    ++i;
  }
  std::string digits;
  std::string fraction;
  takeDigits(digits);
  bool hasPoint = next() == '.';
  if (hasPoint) {
    ++i;
    takeDigits(fraction);
  }
  // Exponents beyond the cap turn every line-length mantissa into 0 or Overflow
  // alike, so the cap keeps the arithmetic small without changing a result.
  constexpr long kExponentCap = 100'000;
  long exponent = 0;
  int c = upper(next());
  bool hasExponent = c == 'E' || c == 'D';
  if (hasExponent) {
    ++i;
    bool negativeExponent = false;
    if (int s = next(); s == '+' || s == '-') {
      negativeExponent = s == '-';
      ++i;
    }
    std::string exponentDigits;
    takeDigits(exponentDigits);
    for (char d : exponentDigits)
      exponent = std::min(exponent * 10 + (d - '0'), kExponentCap);
    if (negativeExponent) exponent = -exponent;
  }

  ReadNumber number;
  number.end = i;
  std::string cleaned =
      (digits.empty() ? "0" : digits) + "." + fraction + "0e" + std::to_string(exponent);
  // Correctly rounded in the "C" locale, which the program never changes; a value
  // beyond the largest single comes back infinite, one below the smallest denormal
  // as zero.
  float magnitude = std::strtof(cleaned.c_str(), nullptr);
  if (std::isinf(magnitude)) {
    number.outcome = Outcome::Overflow;
    return number;
  }
  // Zero is always +0: a typed "-0" is the same answer as "0".
  number.value = magnitude == 0 ? 0.0f : negative ? -magnitude : magnitude;

  if (!hasPoint && !hasExponent) {
    constexpr std::int64_t kSaturation = std::int64_t{1} << 40;
    std::int64_t whole = 0;
    for (char d : digits)
      whole = std::min(whole * 10 + (d - '0'), kSaturation);
    number.wholeValue = negative ? -whole : whole;
  }
  return number;
}

}  // namespace

std::optional<Text> parseTextAnswer(const Text& line) {
  std::size_t start = skipWhile(line, 0, isLeadingSpace);
  if (start < line.size() && line[start] == kQuote) {
    std::size_t close = line.find(kQuote, start + 1);
    if (close == Text::npos) return line.substr(start + 1);
    if (skipWhile(line, close + 1, isBlank) != line.size()) return std::nullopt;
    return line.substr(start + 1, close - start - 1);
  }
  if (line.find(',', start) != Text::npos) return std::nullopt;
  std::size_t end = line.size();
  while (end > start && codeAt(line, end - 1) == kBlank)
    --end;
  return line.substr(start, end - start);
}

NumberAnswer parseNumberAnswer(const Text& line) {
  std::size_t start = skipWhile(line, 0, isLeadingSpace);
  bool radix = start < line.size() && line[start] == '&';
  ReadNumber number = radix ? readRadixNumber(line, start) : readDecimalNumber(line, start);
  if (number.outcome != Outcome::Accepted) return {number.outcome, 0};

  // A decimal number may stand apart from its mark; a hexadecimal or octal one may not.
  std::size_t i = radix ? number.end : skipWhile(line, number.end, isNumberSpace);
  if (i < line.size()) {
    char mark = line[i];
    bool fits = true;
    if (mark == '%') fits = number.wholeValue && fitsInt16(*number.wholeValue);
    if (mark == '&') fits = number.wholeValue && fitsInt32(*number.wholeValue);
    if (!fits) return {Outcome::TypeMismatch, 0};
    if (mark == '!' || mark == '#' || mark == '%' || mark == '&') ++i;
  }
  if (skipWhile(line, i, isBlank) != line.size()) return {Outcome::Refused, 0};
  return {Outcome::Accepted, number.value};
}

}  // namespace vorpax
