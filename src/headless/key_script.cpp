/*
 * Turns the text of a key script into timed events, and single key events back into script lines.
 * parseScript cuts the text into lines, parseEventLine reads an optional time and a command, and a
 * helper for each command builds the keys or the file name. The first bad line throws a
 * ScriptError, so a caller gets the whole script or nothing. In the other direction scriptLineOf
 * relies on nameOf, which looks for a name that namedKey would turn into the same event; a name
 * added to the tables therefore works both ways.
 */
#include "headless/key_script.h"

#include <array>
#include <charconv>

#include "headless/script_text.h"
#include "pc/pc_keys.h"
#include "platform/program_clock.h"

namespace vorpax {

namespace {

// The key names of scripts, with the PC keyboard tables of pc_keys.h behind
// them. Keypad keys come without the extended-key prefix (Up and Down are the
// trap keys); the Grey keys are the separate cursor block, which sends it.
struct KeyName {
  std::string_view name;
  NamedKey key;
  KeyModifiers modifiers{};
  bool extendedPrefix = false;
};

constexpr KeyModifiers kCtrl{.ctrl = true};
constexpr KeyModifiers kShift{.shift = true};

// The size has to match the rows: a larger count still compiles, but adds rows with an empty name,
// which namedKey would then find for an empty text.
constexpr std::array<KeyName, 38> kKeyNames = {{
    {"F1", NamedKey::F1},
    {"F2", NamedKey::F2},
    {"F3", NamedKey::F3},
    {"F4", NamedKey::F4},
    {"F5", NamedKey::F5},
    {"F6", NamedKey::F6},
    {"F7", NamedKey::F7},
    {"F8", NamedKey::F8},
    {"F9", NamedKey::F9},
    {"F10", NamedKey::F10},
    {"F11", NamedKey::F11},
    {"F12", NamedKey::F12},
    {"Up", NamedKey::Up},
    {"Down", NamedKey::Down},
    {"Left", NamedKey::Left},
    {"Right", NamedKey::Right},
    {"Home", NamedKey::Home},
    {"End", NamedKey::End},
    {"PgUp", NamedKey::PageUp},
    {"PgDn", NamedKey::PageDown},
    {"Ins", NamedKey::Insert},
    {"Del", NamedKey::Delete},
    {"GreyUp", NamedKey::Up, {}, true},
    {"GreyDown", NamedKey::Down, {}, true},
    {"GreyLeft", NamedKey::Left, {}, true},
    {"GreyRight", NamedKey::Right, {}, true},
    {"GreyHome", NamedKey::Home, {}, true},
    {"GreyEnd", NamedKey::End, {}, true},
    {"GreyPgUp", NamedKey::PageUp, {}, true},
    {"GreyPgDn", NamedKey::PageDown, {}, true},
    {"GreyIns", NamedKey::Insert, {}, true},
    {"GreyDel", NamedKey::Delete, {}, true},
    {"CtrlLeft", NamedKey::Left, kCtrl},
    {"CtrlRight", NamedKey::Right, kCtrl},
    {"CtrlEnd", NamedKey::End, kCtrl},
    {"CtrlHome", NamedKey::Home, kCtrl},
    {"CtrlPgDn", NamedKey::PageDown, kCtrl},
    {"Shift-F1", NamedKey::F1, kShift},
}};

// Keys that type a control character, by the code a terminal byte would carry.
struct ControlName {
  std::string_view name;
  std::uint8_t byte;
};
constexpr std::array<ControlName, 6> kControlNames = {{
    {"Enter", 13},
    {"Esc", 27},
    {"Backspace", 8},
    {"Tab", 9},
    {"Ctrl-\\", 28},
    {"Ctrl-]", 29},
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
  return s.substr(0, s.find('#'));
}

// Reads the whole text as one number from 0 to max inclusive. from_chars stops at the first
// non-digit without an error, so the end is compared too: "12x" is refused, as are a sign, a blank
// and a number that overflows 64 bits.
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
  // Six characters are the five of "Ctrl-" and one letter. Only capitals pass, so "Ctrl-c" is not
  // a key name.
  if (name.size() != 6 || !name.starts_with("Ctrl-")) return std::nullopt;
  char letter = name[5];
  if (letter < 'A' || letter > 'Z') return std::nullopt;
  // Not byteKey: Ctrl-H, Ctrl-I and Ctrl-M stay on their letters' keys.
  return withCtrl(*asciiKey(static_cast<char32_t>(letter)));
}

// A code typed with Alt on the keypad: the character without a key of its own.
std::optional<KeyEvent> altCode(std::string_view name) {
  if (!name.starts_with("Alt-")) return std::nullopt;
  std::string_view digits = name.substr(4);
  // An empty text passes this test and is refused by decimal, as is "300", which has three digits
  // but exceeds 255.
  if (digits.size() > 3 || digits.find_first_not_of("0123456789") != std::string_view::npos) {
    return std::nullopt;
  }
  auto code = decimal(digits, 255);
  if (!code) return std::nullopt;
  return characterKey(0, static_cast<std::uint8_t>(*code));
}

// A key by its codes: Key-S-Q, Char-S-C, GreyKey-S-Q, GreyChar-S-C.
std::optional<KeyEvent> keyByCodes(std::string_view name) {
  // The prefix comes off first, so both forms share the rest: "GreyChar-28-13" becomes scan code
  // 28 with the extended prefix and character 13. Names such as GreyUp are found in the table
  // before this is tried.
  const bool grey = name.starts_with("Grey");
  if (grey) name.remove_prefix(4);
  const bool character = name.starts_with("Char-");
  if (!character && !name.starts_with("Key-")) return std::nullopt;
  name.remove_prefix(character ? 5 : 4);
  const std::size_t dash = name.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  auto isCode = [](std::string_view digits) {
    return !digits.empty() && digits.size() <= 3 &&
           digits.find_first_not_of("0123456789") == std::string_view::npos;
  };
  const std::string_view first = name.substr(0, dash);
  // A further dash stays in this half, where isCode refuses it: "Key-1-2-3" is no key.
  const std::string_view second = name.substr(dash + 1);
  if (!isCode(first) || !isCode(second)) return std::nullopt;
  auto scan = decimal(first, 255);
  auto code = decimal(second, 255);
  if (!scan || !code) return std::nullopt;
  const auto s = static_cast<std::uint8_t>(*scan);
  const auto c = static_cast<std::uint8_t>(*code);
  // The values are given by position, so this line depends on the order of the fields in KeyEvent.
  // Of the two codes, the one that does not apply is 0.
  return character ? KeyEvent{s, grey, true, c, 0} : KeyEvent{s, grey, false, 0, c};
}

std::string codePointName(char32_t c) {
  constexpr std::string_view kHex = "0123456789ABCDEF";
  std::string digits;
  // Four digits up to FFFF and six above it: 0xE9 gives U+00E9, and 0x1F600 starts at shift 20 and
  // gives U+01F600.
  for (int shift = c > 0xFFFF ? 20 : 12; shift >= 0; shift -= 4)
    digits += kHex[(c >> shift) & 0xF];
  return "U+" + digits;
}

std::vector<KeyEvent> keysTyping(std::string_view text, int line) {
  std::vector<KeyEvent> keys;
  while (!text.empty()) {
    // This call takes the character off the front of text, which is what brings the loop to its
    // end.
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
  // The length test asks for something between the sign and the t: "@120t" hands "120" to decimal,
  // while "+t" falls through to the milliseconds and is refused there.
  if (token.size() > 2 && token.back() == 't') {
    auto ticks = decimal(token.substr(1, token.size() - 2), kMaxScriptTicks);
    if (!ticks) {
      throw ScriptError(line, "bad time \"" + quotedText(token) +
                                  "\": a time in ticks is @Nt or +Nt with N up to " +
                                  std::to_string(kMaxScriptTicks));
    }
    if (token[0] == '@') return AtTicks{*ticks};
    // The caller passes only words that begin with @ or +, so what is not @ is +.
    return AfterTicks{*ticks};
  }
  auto ms = decimal(token.substr(1), kMaxScriptMilliseconds);
  if (!ms) {
    throw ScriptError(line, "bad time \"" + quotedText(token) +
                                "\": a time is @N or +N with N a number of milliseconds up to " +
                                std::to_string(kMaxScriptMilliseconds) +
                                ", or @Nt or +Nt in ticks");
  }
  if (token[0] == '@') return At{*ms};
  return After{*ms};
}

// All names of the line go into one event: "key Up Up F1" gives three keys that share a single
// time. One unknown name fails the whole line.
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
    if (!key) throw ScriptError(line, "unknown key name \"" + quotedText(name) + "\"");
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
  event.timing = WhenIdle{};
  // Leaves the blank after the word in rest, because type checks for it. A word also ends at '#',
  // so in "@100 # note" the second call returns an empty word and the line is refused for want of
  // a command.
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
    if (word.empty()) throw ScriptError(line, "a time needs a command after it");
  }
  if (word == "type") {
    // Everything after the one blank is the text, blanks and '#' included.
    if (rest.empty() || rest.size() == 1 || rest[0] != ' ') {
      throw ScriptError(line, "type needs a blank and the text to type");
    }
    // Only the first blank separates: "type" with two blanks and an a types a blank and then the
    // a.
    event.keys = keysTyping(rest.substr(1), line);
  } else if (word == "key") {
    event.keys = namedKeys(withoutComment(rest), line);
  } else if (word == "screen") {
    // Blanks inside the name stay, so a file name may hold several words, but it cannot contain
    // '#'.
    std::string_view file = trimmed(withoutComment(rest));
    if (file.empty()) throw ScriptError(line, "screen needs a file name");
    event.screenFile = std::string(file);
  } else {
    throw ScriptError(line, "unknown command \"" + quotedText(word) +
                                "\" (the commands are key, type and screen)");
  }
  return event;
}

}  // namespace

// The base class is initialised before the members, so text is still whole when the message with
// the line number is built from it; only then is it moved.
ScriptError::ScriptError(int lineNumber, std::string text)
    : std::runtime_error("line " + std::to_string(lineNumber) + ": " + text),
      line(lineNumber),
      message(std::move(text)) {}

// Names are compared exactly, upper and lower case included. The fixed names come before the
// patterns, and a name that fits none of them gives nothing.
std::optional<KeyEvent> namedKey(std::string_view name) {
  for (const KeyName& entry : kKeyNames) {
    if (entry.name == name) return namedKeyEvent(entry.key, entry.modifiers, entry.extendedPrefix);
  }
  for (const ControlName& entry : kControlNames) {
    if (entry.name == name) return byteKey(entry.byte);
  }
  if (name == "Space") return asciiKey(U' ');
  if (name == "CtrlBreak") return ctrlBreakKey();
  if (auto key = ctrlLetter(name)) return key;
  if (auto key = keyByCodes(name)) return key;
  return altCode(name);
}

namespace {

// The shortest name `key` knows the event by; its codes when no other has it.
std::string nameOf(const KeyEvent& key) {
  // Each name is turned into its event and compared, so the first row that yields an equal event
  // wins.
  for (const KeyName& entry : kKeyNames) {
    if (namedKey(entry.name) == key) return std::string(entry.name);
  }
  for (const ControlName& entry : kControlNames) {
    if (byteKey(entry.byte) == key) return std::string(entry.name);
  }
  if (asciiKey(U' ') == key) return "Space";
  if (ctrlBreakKey() == key) return "CtrlBreak";
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const std::string name = std::string("Ctrl-") + letter;
    if (namedKey(name) == key) return name;
  }
  // This is the form altCode reads back. An event with scan code 0 and the extended prefix is left
  // to the codes below, since "Alt-" cannot express the prefix.
  if (key.hasCharacter && key.scanCode == 0 && !key.extendedPrefix) {
    return "Alt-" + std::to_string(key.character);
  }
  // Writes what keyByCodes reads: scan code 28 with the prefix and character 13 gives
  // "GreyChar-28-13" if no name above has matched.
  const std::string prefix = key.extendedPrefix ? "Grey" : "";
  return key.hasCharacter
             ? prefix + "Char-" + std::to_string(key.scanCode) + "-" + std::to_string(key.character)
             : prefix + "Key-" + std::to_string(key.scanCode) + "-" + std::to_string(key.keyCode);
}

}  // namespace

std::string scriptLineOf(std::uint64_t at, const KeyEvent& key) {
  const std::string time = "@" + std::to_string(at) + "t ";
  // type is used only where reading it back gives the same event: a character that came from
  // another key than asciiKey's differs in its codes and goes through nameOf. The blank is left
  // out here and becomes "key Space". An a at tick 120 gives "@120t type a".
  if (key.hasCharacter && key.character > 32 && key.character < 127 &&
      asciiKey(key.character) == key) {
    return time + "type " + static_cast<char>(key.character);
  }
  return time + "key " + nameOf(key);
}

namespace {

// The program time an @ time gives, in ticks; nothing for the other timings.
std::optional<std::uint64_t> absoluteTicks(const ScriptTiming& timing) {
  // Milliseconds are converted so that @ times in either unit can be compared with each other.
  if (const auto* at = std::get_if<At>(&timing)) return ticksFromMilliseconds(at->milliseconds);
  if (const auto* at = std::get_if<AtTicks>(&timing)) return at->ticks;
  return std::nullopt;
}

}  // namespace

ParsedScript parseScript(std::string_view text) {
  ParsedScript parsed;
  // A recording has to end every line with a line feed. A last line without one counts as cut off:
  // its number is reported and its content is dropped unread. In other scripts such a line is
  // parsed like the rest.
  const bool recording = text.starts_with(kRecordingHeading);
  int line = 0;
  std::optional<std::uint64_t> lastAt;  // the latest @ time so far, in ticks
  int lastAtLine = 0;
  while (!text.empty()) {
    ++line;
    std::size_t end = text.find('\n');
    std::string_view content = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (recording && end == std::string_view::npos) {
      parsed.cutOffLine = line;
      break;
    }
    if (content.ends_with('\r')) content.remove_suffix(1);
    std::string_view start = trimmed(content);
    // Skipped lines have been counted already, so the numbers in errors match the lines of the
    // text.
    if (start.empty() || start.starts_with('#')) continue;
    // The untrimmed line is passed on, because blanks at its end belong to the text of type.
    ScriptEvent event = parseEventLine(content, line);
    if (const std::optional<std::uint64_t> at = absoluteTicks(event.timing)) {
      // Equal times are allowed. Events with a + time or none leave lastAt alone, so "@500",
      // "+100", "@550" passes: 550 is compared with 500.
      if (lastAt && *at < *lastAt) {
        throw ScriptError(line, "this time comes before the time of line " +
                                    std::to_string(lastAtLine) + ": @ times run forward");
      }
      lastAt = at;
      lastAtLine = line;
    }
    parsed.events.push_back(std::move(event));
  }
  return parsed;
}

std::vector<ScriptEvent> parseKeyScript(std::string_view text) {
  // Drops cutOffLine; a caller that has to know about a cut-off recording calls parseScript.
  return parseScript(text).events;
}

}  // namespace vorpax
