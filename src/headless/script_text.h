#pragma once
// Text from outside the program as scripts and messages take it: UTF-8
// decoded one code point at a time, and outside text quoted for a message.

#include <optional>
#include <string>
#include <string_view>

namespace vorpax {

// Decodes one UTF-8 sequence at the front of s and removes it; nothing (s left
// as it was) when it is malformed: overlong, a surrogate, beyond U+10FFFF, cut
// short, or s is empty.
std::optional<char32_t> takeCodePoint(std::string_view& s);

// Outside text (a script's word, a file name) as a message on a terminal shows
// it: printable UTF-8 as it is; a backslash as \\; and every control character
// (C0, DEL and C1) and every byte that is not valid UTF-8 as \xHH, so that the
// message can neither drive the terminal it is shown on nor be cut short.
std::string quotedText(std::string_view text);

}  // namespace vorpax
