/*
 * Parses a key script, line by line, into timed events that press keys or name a screen file. Each
 * line may open with a time, followed by one of the commands key, type or screen; key names go
 * through a fixed table and two computed forms, typed text through UTF-8 decoding and a lookup of
 * the key for each character. Helpers return nothing for input they do not accept, and the parsing
 * functions turn that into a ScriptError with the line number, which ends the parse.
 */
#include "platform/key_script.h"

#include <array>
#include <charconv>

#include "platform/pc_keys.h"

namespace vorpax {

namespace {

// Names are compared exactly, case included: "enter" is not "Enter".
struct NamedKeyEntry {
  std::string_view name;
  KeyEvent event;
};

// Keypad keys come without the extended-key prefix (Up and Down are the trap
// keys); the Grey keys are the separate cursor block, which sends it.
constexpr std::array<NamedKeyEntry, 46> kNamedKeys = {{
    {"Enter", characterKey(scan::kEnter, 13)},
    {"Esc", characterKey(scan::kEscape, 27)},
    {"Backspace", characterKey(scan::kBackspace, 8)},
    {"Tab", characterKey(scan::kTab, 9)},
    {"Space", characterKey(scan::kSpace, 32)},
    {"F1", functionKey(59)},
    {"F2", functionKey(60)},
    {"F3", functionKey(61)},
    {"F4", functionKey(62)},
    {"F5", functionKey(63)},
    {"F6", functionKey(64)},
    {"F7", functionKey(65)},
    {"F8", functionKey(66)},
    {"F9", functionKey(67)},
    {"F10", functionKey(68)},
    {"F11", functionKey(87, scan::kF11)},
    {"F12", functionKey(88, scan::kF12)},
    {"Up", functionKey(scan::kUp)},
    {"Down", functionKey(scan::kDown)},
    {"Left", functionKey(scan::kLeft)},
    {"Right", functionKey(scan::kRight)},
    {"Home", functionKey(scan::kHome)},
    {"End", functionKey(scan::kEnd)},
    {"PgUp", functionKey(scan::kPageUp)},
    {"PgDn", functionKey(scan::kPageDown)},
    {"Ins", functionKey(scan::kInsert)},
    {"Del", functionKey(scan::kDelete)},
    {"GreyUp", functionKey(scan::kUp, scan::kUp, true)},
    {"GreyDown", functionKey(scan::kDown, scan::kDown, true)},
    {"GreyLeft", functionKey(scan::kLeft, scan::kLeft, true)},
    {"GreyRight", functionKey(scan::kRight, scan::kRight, true)},
    {"GreyHome", functionKey(scan::kHome, scan::kHome, true)},
    {"GreyEnd", functionKey(scan::kEnd, scan::kEnd, true)},
    {"GreyPgUp", functionKey(scan::kPageUp, scan::kPageUp, true)},
    {"GreyPgDn", functionKey(scan::kPageDown, scan::kPageDown, true)},
    {"GreyIns", functionKey(scan::kInsert, scan::kInsert, true)},
    {"GreyDel", functionKey(scan::kDelete, scan::kDelete, true)},
    {"CtrlLeft", functionKey(scan::kLeft, scan::kCtrlLeft)},
    {"CtrlRight", functionKey(scan::kRight, scan::kCtrlRight)},
    {"CtrlEnd", functionKey(scan::kEnd, scan::kCtrlEnd)},
    {"CtrlHome", functionKey(scan::kHome, scan::kCtrlHome)},
    {"CtrlPgDn", functionKey(scan::kPageDown, scan::kCtrlPageDown)},
    {"CtrlBreak", functionKey(70, 0)},  // the key queue holds 0, 0
    {"Shift-F1", functionKey(scan::kF1, scan::kShiftF1)},
    {"Ctrl-\\", characterKey(43, 28)},
    {"Ctrl-]", characterKey(27, 29)},
}};

bool isBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && isBlank(s.front()))
    s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back()))
    s.remove_suffix(1);
  return s;
}

// The text before a comment.
std::string_view withoutComment(std::string_view s) {
  // Without a '#', find returns npos and substr keeps the whole text.
  return s.substr(0, s.find('#'));
}

// Accepts plain decimal digits from 0 to max. from_chars takes no leading blank or plus sign and
// reports overflow, and the check on end refuses trailing characters, as in "12x".
std::optional<std::uint64_t> decimal(std::string_view digits, std::uint64_t max) {
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc{} || end != digits.data() + digits.size() || value > max) {
    return std::nullopt;
  }
  return value;
}

// Ctrl with a letter: the character 1..26 on the letter's key.
std::optional<KeyEvent> ctrlLetter(std::string_view name) {
  // Five characters of prefix and one capital letter: "Ctrl-C" gives character 3 on the C key.
  // "Ctrl-\" and "Ctrl-]" are in the table instead.
  if (name.size() != 6 || !name.starts_with("Ctrl-")) return std::nullopt;
  char letter = name[5];
  if (letter < 'A' || letter > 'Z') return std::nullopt;
  return characterKey(asciiKey(static_cast<char32_t>(letter))->scanCode,
                      static_cast<std::uint8_t>(letter - 'A' + 1));
}

// A code typed with Alt on the keypad: the character without a key of its own.
std::optional<KeyEvent> altCode(std::string_view name) {
  if (!name.starts_with("Alt-")) return std::nullopt;
  std::string_view digits = name.substr(4);
  // At most three digits, so "Alt-065" is 65 but "Alt-0065" is refused. A bare "Alt-" passes this
  // test and fails in decimal, as does "Alt-256".
  if (digits.size() > 3 || digits.find_first_not_of("0123456789") != std::string_view::npos) {
    return std::nullopt;
  }
  auto code = decimal(digits, 255);
  if (!code) return std::nullopt;
  return characterKey(0, static_cast<std::uint8_t>(*code));
}

// Decodes one UTF-8 sequence at the front of s and removes it; nothing when it
// is malformed (overlong, a surrogate, beyond U+10FFFF, cut short).
std::optional<char32_t> takeCodePoint(std::string_view& s) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  // Reads the first byte unconditionally, so s must not be empty; the loop in keysTyping sees to
  // that.
  unsigned char lead = byte(0);
  // The lead byte gives the length. 80 to BF are continuation bytes, C0 and C1 could only start
  // overlong forms, and F5 upwards would pass U+10FFFF, so these give 0.
  std::size_t length = lead < 0x80                    ? 1
                       : lead >= 0xC2 && lead <= 0xDF ? 2
                       : (lead & 0xF0) == 0xE0        ? 3
                       : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                      : 0;
  if (length == 0 || s.size() < length) return std::nullopt;
  // The shifted mask leaves the lead's payload bits: 1F, 0F or 07 for lengths 2, 3 and 4. For C3
  // A9 the lead gives 3, and 3 * 64 + 29h is E9h.
  char32_t c = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return std::nullopt;
    c = (c << 6) | (byte(i) & 0x3F);
  }
  // The smallest code point that needs each length, indexed by length. E0 80 80 decodes to 0,
  // below 0x800, and is refused as overlong.
  constexpr std::array<char32_t, 5> kSmallest = {0, 0, 0x80, 0x800, 0x10000};
  if (c < kSmallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
  s.remove_prefix(length);
  return c;
}

std::string codePointName(char32_t c) {
  constexpr std::string_view kHex = "0123456789ABCDEF";
  std::string digits;
  // Four hex digits up to U+FFFF and six above it: E9h is named U+00E9 and 1F600h is named
  // U+01F600.
  for (int shift = c > 0xFFFF ? 20 : 12; shift >= 0; shift -= 4)
    digits += kHex[(c >> shift) & 0xF];
  return "U+" + digits;
}

// Turns text into one key event for each code point, in order. A single character that cannot be
// decoded or typed rejects the whole line.
std::vector<KeyEvent> keysTyping(std::string_view text, int line) {
  std::vector<KeyEvent> keys;
  while (!text.empty()) {
    auto c = takeCodePoint(text);
    if (!c) throw ScriptError(line, "the text of type is not valid UTF-8");
    auto key = unicodeKey(*c);
    if (!key) {
      throw ScriptError(line, "no key types " + codePointName(*c) + " (use key for named keys)");
    }
    keys.push_back(*key);
  }
  return keys;
}

ScriptTiming parseTiming(std::string_view token, int line) {
  // The first character is the sign the caller has already checked. A lone "@" leaves no digits
  // and is refused.
  auto ms = decimal(token.substr(1), kMaxScriptMilliseconds);
  if (!ms) {
    throw ScriptError(line, "bad time \"" + std::string(token) +
                                "\": a time is @N or +N with N a number of milliseconds up to " +
                                std::to_string(kMaxScriptMilliseconds));
  }
  // '@' and '+' give different timing types, so the sign must survive until here.
  if (token[0] == '@') return At{*ms};
  return After{*ms};
}

// Splits at runs of blanks and tabs, giving one event for each name in the order written. The
// caller has to cut off a comment first, since '#' has no meaning here.
std::vector<KeyEvent> namedKeys(std::string_view names, int line) {
  std::vector<KeyEvent> keys;
  for (;;) {
    names = trimmed(names);
    if (names.empty()) break;
    std::size_t end = 0;
    while (end < names.size() && !isBlank(names[end]))
      ++end;
    std::string_view name = names.substr(0, end);
    auto key = namedKey(name);
    if (!key) throw ScriptError(line, "unknown key name \"" + std::string(name) + "\"");
    keys.push_back(*key);
    names.remove_prefix(end);
  }
  if (keys.empty()) throw ScriptError(line, "key needs at least one key name");
  return keys;
}

// One line that holds an event (not blank, not only a comment).
ScriptEvent parseEventLine(std::string_view rest, int line) {
  ScriptEvent event;
  event.line = line;
  // Stays in force for a line without a time.
  event.timing = WhenIdle{};
  // Skips blanks before a word but leaves those after it in rest, which type relies on to find its
  // separating blank. A '#' ends the word, so "key#note" yields "key".
  auto takeWord = [&] {
    while (!rest.empty() && isBlank(rest.front()))
      rest.remove_prefix(1);
    std::size_t end = 0;
    while (end < rest.size() && !isBlank(rest[end]) && rest[end] != '#')
      ++end;
    std::string_view word = rest.substr(0, end);
    rest.remove_prefix(end);
    return word;
  };
  std::string_view word = takeWord();
  if (word.starts_with('@') || word.starts_with('+')) {
    event.timing = parseTiming(word, line);
    word = takeWord();
    // Also catches a time followed only by a comment, because takeWord stops at '#' with an empty
    // word.
    if (word.empty()) throw ScriptError(line, "a time needs a command after it");
  }
  if (word == "type") {
    // Everything after the one blank is the text, blanks and '#' included.
    if (rest.empty() || rest.size() == 1 || rest[0] != ' ') {
      throw ScriptError(line, "type needs a blank and the text to type");
    }
    // Only the separating blank is dropped: with two blanks before "a", the keys typed are a space
    // and an a.
    event.keys = keysTyping(rest.substr(1), line);
  } else if (word == "key") {
    event.keys = namedKeys(withoutComment(rest), line);
  } else if (word == "screen") {
    std::string_view file = trimmed(withoutComment(rest));
    if (file.empty()) throw ScriptError(line, "screen needs a file name");
    event.screenFile = std::string(file);
  } else {
    throw ScriptError(line, "unknown command \"" + std::string(word) +
                                "\" (the commands are key, type and screen)");
  }
  return event;
}

}  // namespace

// The base class is initialised first, so text is still intact when the full message is built, and
// is moved into its member last.
ScriptError::ScriptError(int lineNumber, std::string text)
    : std::runtime_error("line " + std::to_string(lineNumber) + ": " + text),
      line(lineNumber),
      message(std::move(text)) {}

// Looks in the table first, then tries the computed Ctrl and Alt forms; nothing when none of them
// fits.
std::optional<KeyEvent> namedKey(std::string_view name) {
  for (const NamedKeyEntry& entry : kNamedKeys) {
    if (entry.name == name) return entry.event;
  }
  if (auto key = ctrlLetter(name)) return key;
  return altCode(name);
}

std::vector<ScriptEvent> parseKeyScript(std::string_view text) {
  std::vector<ScriptEvent> events;
  int line = 0;
  while (!text.empty()) {
    // Counted before blank and comment lines are skipped, so that errors name the line as an
    // editor numbers it.
    ++line;
    std::size_t end = text.find('\n');
    std::string_view content = text.substr(0, end);
    // The last line may lack a newline; the rest is then emptied, which ends the loop.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // With CRLF line ends the carriage return would otherwise become part of the text of type.
    if (content.ends_with('\r')) content.remove_suffix(1);
    std::string_view start = trimmed(content);
    if (start.empty() || start.starts_with('#')) continue;
    // The untrimmed line is passed on, because trailing blanks belong to the text of type.
    events.push_back(parseEventLine(content, line));
  }
  return events;
}

}  // namespace vorpax
