/*
 * Runs pairs of raw and expected text through quotedText, which doubles a backslash and writes
 * each byte of a control character or of invalid UTF-8 as \x and two lowercase hex digits.
 */
#include "headless/script_text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace vorpax {
namespace {

struct QuotedCase {
  std::string_view text;
  std::string_view shown;
};

// Outside text in a message: printable UTF-8 as it is, the rest escaped.
TEST(QuotedText, EscapesControlCharactersBackslashesAndInvalidUtf8) {
  using namespace std::string_view_literals;
  // The zero byte needs the sv literal, since a plain one would end there. C2 9B is valid UTF-8
  // but a control character, so both its bytes are escaped, while C2 A0 stays.
  const QuotedCase cases[] = {
      {"game.rec", "game.rec"},
      {"", ""},
      {"caf\xc3\xa9 \xe2\x95\x90 \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x95\x90 \xf0\x9f\x98\x80"},
      {"\x1b]2;TITLE\x07", "\\x1b]2;TITLE\\x07"},
      {"a\0b"sv, "a\\x00b"},
      {"tab\there\r\n", "tab\\x09here\\x0d\\x0a"},
      {"del\x7f", "del\\x7f"},
      {"c1 \xc2\x9b[2J \xc2\x85", "c1 \\xc2\\x9b[2J \\xc2\\x85"},
      {"nbsp\xc2\xa0", "nbsp\xc2\xa0"},
      {"back\\slash", "back\\\\slash"},
      {"cut \xe2\x95", "cut \\xe2\\x95"},
      {"lone \x80\xff", "lone \\x80\\xff"},
      {"overlong \xc0\xaf", "overlong \\xc0\\xaf"},
      {"surrogate \xed\xa0\x80", "surrogate \\xed\\xa0\\x80"},
  };
  for (const QuotedCase& c : cases)
    EXPECT_EQ(quotedText(c.text), c.shown) << c.text;
}

}  // namespace
}  // namespace vorpax
