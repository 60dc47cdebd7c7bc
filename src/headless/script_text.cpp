/*
 * Decodes UTF-8 strictly and builds the quoting of outside text on it. The quoting takes a code
 * point at a time off the front and compares the view before and after to find the bytes it came
 * from.
 */
#include "headless/script_text.h"

#include <array>

namespace vorpax {

std::optional<char32_t> takeCodePoint(std::string_view& s) {
  if (s.empty()) return std::nullopt;
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char lead = byte(0);
  // C0 and C1 could only begin overlong forms, and F5 and above only values beyond U+10FFFF, so
  // they get length 0, as stray continuation bytes do.
  std::size_t length = lead < 0x80                    ? 1
                       : lead >= 0xC2 && lead <= 0xDF ? 2
                       : (lead & 0xF0) == 0xE0        ? 3
                       : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                      : 0;
  if (length == 0 || s.size() < length) return std::nullopt;
  // The shift leaves the lead's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for four.
  // E2 82 AC gives 2, then 0x82, then U+20AC.
  char32_t c = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return std::nullopt;
    c = (c << 6) | (byte(i) & 0x3F);
  }
  // Indexed by length, to refuse overlong forms: E0 80 80 decodes to 0, below the 0x800 that three
  // bytes start at.
  constexpr std::array<char32_t, 5> kSmallest = {0, 0, 0x80, 0x800, 0x10000};
  if (c < kSmallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
  s.remove_prefix(length);
  return c;
}

namespace {

void appendEscaped(std::string& out, std::string_view bytes) {
  constexpr std::string_view kHex = "0123456789abcdef";
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    out += "\\x";
    out += kHex[b >> 4];
    out += kHex[b & 0xF];
  }
}

bool isControl(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

}  // namespace

std::string quotedText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const std::string_view before = text;
    const std::optional<char32_t> c = takeCodePoint(text);
    if (!c) {
      // Only one byte is given up, so valid text right after it is still decoded: FF 41 becomes
      // \xffA.
      appendEscaped(out, before.substr(0, 1));
      text.remove_prefix(1);
    } else if (*c == U'\\') {
      out += "\\\\";
    } else if (isControl(*c)) {
      // A C1 control is two bytes long, and both are escaped: U+0085 becomes \xc2\x85.
      appendEscaped(out, before.substr(0, before.size() - text.size()));
    } else {
      out += before.substr(0, before.size() - text.size());
    }
  }
  return out;
}

}  // namespace vorpax
