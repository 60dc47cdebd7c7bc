/*
 * Works out what a PC keyboard reports for a character or named key, with or without modifiers.
 * Characters first get the make code of their US key; withAlt and withCtrl then judge by that make
 * code alone, so upper and lower case give the same result. Named keys take their codes straight
 * from a table indexed by the enum. Characters beyond ASCII are looked up in the glyph table of
 * cp437 and carry scan code 0. An empty result means that there is no such key event.
 */
#include "pc/pc_keys.h"

#include "pc/cp437.h"
#include "pc/key_codes.h"

#include <array>
#include <string_view>

namespace vorpax {

namespace {

// Make codes of the letters a..z.
constexpr std::array<std::uint8_t, 26> kLetterScan = {30, 48, 46, 32, 18, 33, 34, 35, 23,
                                                      36, 37, 38, 50, 49, 24, 25, 16, 19,
                                                      31, 20, 22, 47, 17, 45, 21, 44};

// Make codes of the printable ASCII characters 32..126 on a US layout.
constexpr std::array<std::uint8_t, 95> kAsciiScan = [] {
  std::array<std::uint8_t, 95> table{};
  // The table starts at the space, so each character is stored 32 places down: 'A' (65) lands at
  // index 33. The calls below fill all 95 entries.
  auto set = [&](char c, std::uint8_t scan) { table[static_cast<std::size_t>(c - 32)] = scan; };
  const char* unshifted = "1234567890-=";
  const char* shifted = "!@#$%^&*()_+";
  for (std::uint8_t i = 0; i < 12; ++i) {
    set(unshifted[i], static_cast<std::uint8_t>(2 + i));
    set(shifted[i], static_cast<std::uint8_t>(2 + i));
  }
  // Both cases share one key, as Shift does not change a make code.
  for (std::size_t i = 0; i < 26; ++i) {
    set(static_cast<char>('a' + i), kLetterScan[i]);
    set(static_cast<char>('A' + i), kLetterScan[i]);
  }
  set(' ', 57);
  set('[', 26), set('{', 26), set(']', 27), set('}', 27);
  set(';', 39), set(':', 39), set('\'', 40), set('"', 40), set('`', 41), set('~', 41);
  set('\\', 43), set('|', 43), set(',', 51), set('<', 51), set('.', 52), set('>', 52);
  set('/', 53), set('?', 53);
  return table;
}();

constexpr std::uint8_t kScanNul = 3;  // the 2 key: Ctrl-2 is the NUL key (0, 3)

// Reverse search of the letter table: 46 stands at index 2 and gives 'c'. Digits, punctuation and
// scan code 0 give nothing.
std::optional<char> letterOfScan(std::uint8_t scan) {
  for (std::size_t i = 0; i < kLetterScan.size(); ++i) {
    if (kLetterScan[i] == scan) return static_cast<char>('a' + i);
  }
  return std::nullopt;
}

struct NamedKeyCodes {
  std::uint8_t makeCode;
  std::uint8_t plain, shift, ctrl, alt;  // 0 where the PC gives no code
};

// The key queue's codes (enhanced keyboard) for each NamedKey, in enum order.
constexpr std::array<NamedKeyCodes, 23> kNamedKeys = {{
    {72, 72, 72, 141, 152},    // Up
    {80, 80, 80, 145, 160},    // Down
    {75, 75, 75, 115, 155},    // Left
    {77, 77, 77, 116, 157},    // Right
    {71, 71, 71, 119, 151},    // Home
    {79, 79, 79, 117, 159},    // End
    {73, 73, 73, 132, 153},    // PageUp
    {81, 81, 81, 118, 161},    // PageDown
    {82, 82, 82, 146, 162},    // Insert
    {83, 83, 83, 147, 163},    // Delete
    {76, 76, 76, 143, 0},      // Begin
    {59, 59, 84, 94, 104},     // F1
    {60, 60, 85, 95, 105},     // F2
    {61, 61, 86, 96, 106},     // F3
    {62, 62, 87, 97, 107},     // F4
    {63, 63, 88, 98, 108},     // F5
    {64, 64, 89, 99, 109},     // F6
    {65, 65, 90, 100, 110},    // F7
    {66, 66, 91, 101, 111},    // F8
    {67, 67, 92, 102, 112},    // F9
    {68, 68, 93, 103, 113},    // F10
    {87, 133, 135, 137, 139},  // F11
    {88, 134, 136, 138, 140},  // F12
}};

// Look-alikes people type for glyphs the table holds under another code point.
struct Cp437Alias {
  char16_t codePoint;
  std::uint8_t code;
};
// The house needs its entry although the glyph table has it, because cp437CodeOf searches that
// table only from 128 up.
constexpr std::array<Cp437Alias, 6> kCp437Aliases = {{
    {0x2302, 127},  // house
    {0x03B2, 225},  // Greek beta for sharp s
    {0x03BC, 230},  // Greek mu for micro sign
    {0x2126, 234},  // ohm sign for omega
    {0x2205, 237},  // empty set for phi
    {0x2208, 238},  // element of for epsilon
}};

}  // namespace

std::optional<KeyModifiers> decodeModifiers(std::int64_t parameter) {
  // Raised to 1 before the subtraction, which would otherwise turn negative and set nearly every
  // bit once unsigned.
  if (parameter < 1) parameter = 1;
  if (parameter > 256) return std::nullopt;
  // A parameter of 6 leaves 5, bits 1 and 4: Shift and Ctrl. The limit of 256 leaves 255, all
  // eight bits set.
  auto bits = static_cast<unsigned>(parameter - 1);
  return KeyModifiers{(bits & 1u) != 0, (bits & 2u) != 0, (bits & 4u) != 0, (bits & 64u) != 0};
}

std::optional<KeyEvent> asciiKey(char32_t character) {
  if (character < 32 || character > 126) return std::nullopt;
  return characterKey(kAsciiScan[character - 32], static_cast<std::uint8_t>(character));
}

KeyEvent byteKey(std::uint8_t byte) {
  switch (byte) {
    case 0:
      return functionKey(kScanNul, kScanNul);
    case 8:
    case 127:
      return characterKey(makeCode::kBackspace, 8);
    case 9:
      return characterKey(makeCode::kTab, 9);
    case 13:
      return characterKey(makeCode::kEnter, 13);
    case 27:
      return characterKey(makeCode::kEscape, 27);
    case 28:
      return characterKey(43, 28);  // Ctrl-backslash
    case 29:
      return characterKey(27, 29);  // Ctrl-]
    case 30:
      return characterKey(7, 30);  // Ctrl-6
    case 31:
      return characterKey(12, 31);  // Ctrl-minus
    default:
      break;
  }
  // Bytes 8, 9 and 13 were taken by the switch, so these are the other Ctrl letters: byte 3 reads
  // index 2, the C key, 46.
  if (byte < 27) return characterKey(kLetterScan[byte - 1], byte);
  // Only 32..126 get here as long as the caller keeps to 0..127. A larger byte would make asciiKey
  // return nothing, and there would be no event to dereference.
  return *asciiKey(byte);
}

char32_t shiftedAscii(char32_t character) {
  if (character >= 'a' && character <= 'z') return character - 'a' + 'A';
  constexpr std::string_view kPlain = "1234567890-=[]\\;',./`";
  constexpr std::string_view kShifted = "!@#$%^&*()_+{}|:\"<>?~";
  static_assert(kPlain.size() == kShifted.size());
  // Without this test the cast to char would cut off the high bits, and U+0131 would pass for '1'
  // and come back as '!'.
  if (character < 128) {
    auto at = kPlain.find(static_cast<char>(character));
    if (at != std::string_view::npos) return static_cast<unsigned char>(kShifted[at]);
  }
  return character;
}

std::optional<KeyEvent> unicodeKey(char32_t codePoint) {
  // asciiKey refuses 0..31 and 127, so control codes yield no key here; byteKey is the one that
  // handles them.
  if (codePoint < 128) return asciiKey(codePoint);
  if (auto code = cp437CodeOf(codePoint)) return characterKey(0, *code);
  return std::nullopt;
}

std::optional<KeyEvent> withAlt(const KeyEvent& key) {
  const std::uint8_t s = key.scanCode;
  if (s == 0) return key;  // a character typed without a key of its own keeps its code
  if (s == makeCode::kSpace) return characterKey(makeCode::kSpace, ' ');
  // The digit row runs from make code 2 to 13, giving 120 for the 1 key up to 131 for the = key.
  if (s >= 2 && s <= 13) return functionKey(s, static_cast<std::uint8_t>(s + 118));  // 1..0 - =
  if (s == makeCode::kTab) return functionKey(s, 165);
  // The remaining keys with an Alt code repeat their make code in the queue, so Alt with A (30)
  // gives 0, 30.
  bool sameCode = s == makeCode::kEscape || s == makeCode::kBackspace || s == makeCode::kEnter ||
                  (s >= 16 && s <= 27) || (s >= 30 && s <= 41) || (s >= 43 && s <= 53) || s == 55 ||
                  s == 74 || s == 78;
  if (sameCode) return functionKey(s, s);
  return std::nullopt;
}

std::optional<KeyEvent> withCtrl(const KeyEvent& key) {
  const std::uint8_t s = key.scanCode;
  // The letter's place in the alphabet is the control character: make code 46 is 'c', which gives
  // 3. Scan code 0 matches neither a letter nor a case below, so Ctrl drops such a character where
  // Alt keeps it.
  if (auto letter = letterOfScan(s)) {
    return characterKey(s, static_cast<std::uint8_t>(*letter - 'a' + 1));
  }
  switch (s) {
    case makeCode::kEscape:
      return characterKey(s, 27);
    case kScanNul:
      return functionKey(kScanNul, kScanNul);
    case 7:
      return characterKey(s, 30);
    case 12:
      return characterKey(s, 31);
    case makeCode::kBackspace:
      return characterKey(s, 127);
    case makeCode::kTab:
      return functionKey(s, 148);
    // Ctrl-[ yields the same character as Escape; only the make code, 26 instead of 1, tells them
    // apart.
    case 26:
      return characterKey(s, 27);
    case 27:
      return characterKey(s, 29);
    case makeCode::kEnter:
      return characterKey(s, 10);
    case 43:
      return characterKey(s, 28);
    case makeCode::kSpace:
      return characterKey(s, ' ');
    default:
      return std::nullopt;
  }
}

std::optional<KeyEvent> withModifiers(const KeyEvent& key, KeyModifiers modifiers) {
  // Alt is tested first, so Ctrl and Alt held together count as Alt. CapsLock is not looked at
  // here.
  if (modifiers.alt) return withAlt(key);
  if (modifiers.ctrl) return withCtrl(key);
  if (modifiers.shift && key.scanCode == makeCode::kTab)
    return functionKey(makeCode::kTab, makeCode::kTab);
  return key;
}

bool inCursorBlock(NamedKey key) {
  // Relies on the enum's order: Up to Delete come first, and Begin and the function keys after
  // them.
  return key <= NamedKey::Delete;
}

std::uint8_t makeCodeOf(NamedKey key) {
  return kNamedKeys[static_cast<std::size_t>(key)].makeCode;
}

std::optional<KeyEvent> namedKeyEvent(NamedKey key, KeyModifiers modifiers, bool extendedPrefix) {
  // The enum value is the row number, so a key added to NamedKey needs its row at the same place
  // in kNamedKeys.
  const NamedKeyCodes& codes = kNamedKeys[static_cast<std::size_t>(key)];
  std::uint8_t code = modifiers.alt     ? codes.alt
                      : modifiers.ctrl  ? codes.ctrl
                      : modifiers.shift ? codes.shift
                                        : codes.plain;
  // The table's only 0 is Begin with Alt.
  if (code == 0) return std::nullopt;
  // The caller's wish for a prefix is dropped for Begin and the function keys, which are outside
  // the cursor block.
  return functionKey(codes.makeCode, code, extendedPrefix && inCursorBlock(key));
}

NamedKey keypadDigitKey(int digit) {
  constexpr std::array<NamedKey, 10> kKeys = {
      NamedKey::Insert, NamedKey::End,   NamedKey::Down, NamedKey::PageDown, NamedKey::Left,
      NamedKey::Begin,  NamedKey::Right, NamedKey::Home, NamedKey::Up,       NamedKey::PageUp};
  // There is no range check: `digit` must be 0..9, and callers sort out the keypad's point
  // beforehand.
  return kKeys[static_cast<std::size_t>(digit)];
}

KeyEvent ctrlBreakKey() {
  return functionKey(70, 0);
}

std::optional<std::uint8_t> cp437CodeOf(char32_t codePoint) {
  if (codePoint < 128 || codePoint > 0xFFFF) return std::nullopt;
  // The counter is an int because a std::uint8_t would wrap from 255 to 0 and never end the loop.
  for (int code = 128; code <= 255; ++code) {
    if (cp437CodePoint(static_cast<std::uint8_t>(code)) == codePoint) {
      return static_cast<std::uint8_t>(code);
    }
  }
  // Tried only after the real glyphs, so an exact match wins: Greek mu, U+03BC, finds no glyph
  // above and ends up as 230.
  for (const Cp437Alias& alias : kCp437Aliases) {
    if (alias.codePoint == codePoint) return alias.code;
  }
  return std::nullopt;
}

}  // namespace vorpax
