/*
 * Turns a code page 437 code into its Unicode glyph, either as a code point or as UTF-8. One table
 * of 256 code points is the source of both: `encode` derives the UTF-8 table from it during
 * compilation, so a changed glyph has to be edited in one place only. At run time both lookups are
 * plain array reads with no shared state that changes.
 */
#include "pc/cp437.h"

#include <array>

namespace vorpax {
namespace {

// Sixteen codes a line. 0 is shown as a blank; 1..31 and 127 are the pictures
// the PC draws for them, so no code ever reaches a terminal as a control.
constexpr std::array<char32_t, 256> kCodePoints = {
    U' ',      U'☺', U'☻',  U'♥', U'♦', U'♣', U'♠', U'•', U'◘', U'○',  U'◙', U'♂', U'♀', U'♪', U'♫',
    U'☼',      U'►', U'◄',  U'↕', U'‼', U'¶', U'§', U'▬', U'↨', U'↑',  U'↓', U'→', U'←', U'∟', U'↔',
    U'▲',      U'▼', U' ',  U'!', U'"', U'#', U'$', U'%', U'&', U'\'', U'(', U')', U'*', U'+', U',',
    U'-',      U'.', U'/',  U'0', U'1', U'2', U'3', U'4', U'5', U'6',  U'7', U'8', U'9', U':', U';',
    U'<',      U'=', U'>',  U'?', U'@', U'A', U'B', U'C', U'D', U'E',  U'F', U'G', U'H', U'I', U'J',
    U'K',      U'L', U'M',  U'N', U'O', U'P', U'Q', U'R', U'S', U'T',  U'U', U'V', U'W', U'X', U'Y',
    U'Z',      U'[', U'\\', U']', U'^', U'_', U'`', U'a', U'b', U'c',  U'd', U'e', U'f', U'g', U'h',
    U'i',      U'j', U'k',  U'l', U'm', U'n', U'o', U'p', U'q', U'r',  U's', U't', U'u', U'v', U'w',
    U'x',      U'y', U'z',  U'{', U'|', U'}', U'~', U'⌂', U'Ç', U'ü',  U'é', U'â', U'ä', U'à', U'å',
    U'ç',      U'ê', U'ë',  U'è', U'ï', U'î', U'ì', U'Ä', U'Å', U'É',  U'æ', U'Æ', U'ô', U'ö', U'ò',
    U'û',      U'ù', U'ÿ',  U'Ö', U'Ü', U'¢', U'£', U'¥', U'₧', U'ƒ',  U'á', U'í', U'ó', U'ú', U'ñ',
    U'Ñ',      U'ª', U'º',  U'¿', U'⌐', U'¬', U'½', U'¼', U'¡', U'«',  U'»', U'░', U'▒', U'▓', U'│',
    U'┤',      U'╡', U'╢',  U'╖', U'╕', U'╣', U'║', U'╗', U'╝', U'╜',  U'╛', U'┐', U'└', U'┴', U'┬',
    U'├',      U'─', U'┼',  U'╞', U'╟', U'╚', U'╔', U'╩', U'╦', U'╠',  U'═', U'╬', U'╧', U'╨', U'╤',
    U'╥',      U'╙', U'╘',  U'╒', U'╓', U'╫', U'╪', U'┘', U'┌', U'█',  U'▄', U'▌', U'▐', U'▀', U'α',
    U'ß',      U'Γ', U'π',  U'Σ', U'σ', U'µ', U'τ', U'Φ', U'Θ', U'Ω',  U'δ', U'∞', U'φ', U'ε', U'∩',
    U'≡',      U'±', U'≥',  U'≤', U'⌠', U'⌡', U'÷', U'≈', U'°', U'∙',  U'·', U'√', U'ⁿ', U'²', U'■',
    U'\u00A0',
};

// The bytes carry no terminator, and a three-byte glyph fills the array, so `size` must go with
// them wherever they are read.
struct Utf8Glyph {
  std::array<char, 3> bytes{};  // every glyph lies below U+10000
  std::uint8_t size = 0;
};

// Splits the code point into groups of six bits behind a lead byte that tells the length. U+00E9
// takes two bytes, C3 A9; U+2588 takes three: 2 goes into E2, 0x16 into 96 and 8 into 88. There is
// no four-byte branch, so a code point from U+10000 up would come out wrong.
constexpr Utf8Glyph encode(char32_t c) {
  Utf8Glyph g;
  if (c < 0x80) {
    g.bytes = {static_cast<char>(c), 0, 0};
    g.size = 1;
  } else if (c < 0x800) {
    g.bytes = {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F)), 0};
    g.size = 2;
  } else {
    g.bytes = {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
               static_cast<char>(0x80 | (c & 0x3F))};
    g.size = 3;
  }
  return g;
}

// Encoded once, at compile time: the renderer looks a glyph up for every cell.
constexpr std::array<Utf8Glyph, 256> kGlyphs = [] {
  std::array<Utf8Glyph, 256> glyphs{};
  for (int i = 0; i < 256; ++i)
    glyphs[i] = encode(kCodePoints[i]);
  return glyphs;
}();

}  // namespace

std::string_view cp437Utf8(std::uint8_t code) {
  // Must stay a reference: the returned view points into the static table and so remains valid for
  // the whole run, while a local copy would leave it dangling.
  const Utf8Glyph& g = kGlyphs[code];
  return {g.bytes.data(), g.size};
}

char32_t cp437CodePoint(std::uint8_t code) {
  // A std::uint8_t cannot exceed 255, so the index needs no check.
  return kCodePoints[code];
}

}  // namespace vorpax
