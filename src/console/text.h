#pragma once
// Texts: sequences of 8-bit character codes, shown with the code-page-437
// glyphs. Held in std::string as raw bytes (never UTF-8); two texts are equal
// only when they have the same length and the same codes.

#include <string>

namespace vorpax {

using Text = std::string;

inline unsigned codeAt(const Text& text, std::size_t i) {
  return static_cast<unsigned char>(text[i]);
}

// The one-character text of a code; "Illegal function call" outside 0..255.
Text charText(int code);
// n copies of a code; "Illegal function call" for a negative n or a bad code.
Text repeatText(int code, int n);

}  // namespace vorpax
