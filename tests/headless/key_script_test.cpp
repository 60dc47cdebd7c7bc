/*
 * Checks the text form of keyboard input in both directions. A key name becomes a key event
 * through namedKey, a script becomes timed events through parseKeyScript or parseScript, and
 * scriptLineOf turns an event back into a line that must parse to the same event. Faulty scripts
 * must end in a ScriptError that carries the line number and a printable message. The tests share
 * constant tables and small builders of expected values but no changing state, so they can run in
 * any order.
 */
#include "headless/key_script.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorpax {
namespace {

struct NameCase {
  const char* name;
  KeyEvent event;
};

// An event that carries a character has key code 0. The other builder does the reverse, so a
// comparison also catches a value stored in the wrong field.
constexpr KeyEvent character(std::uint8_t scan, std::uint8_t code) {
  return KeyEvent{scan, false, true, code, 0};
}
// The prefix flag is what tells a grey key from its keypad twin: Up and GreyUp are both scan 72,
// code 72.
constexpr KeyEvent noCharacter(std::uint8_t scan, std::uint8_t keyCode, bool prefix = false) {
  return KeyEvent{scan, prefix, false, 0, keyCode};
}

// Ctrl and Shift change the code but not the scan code: Left is 75, 75 and CtrlLeft 75, 115. Alt
// with a number has scan code 0, and the number is read as decimal even with leading zeros, so
// Alt-007 gives 7.
const NameCase kNames[] = {
    {"Enter", character(28, 13)},
    {"Esc", character(1, 27)},
    {"Backspace", character(14, 8)},
    {"Tab", character(15, 9)},
    {"Space", character(57, 32)},
    {"F1", noCharacter(59, 59)},
    {"F2", noCharacter(60, 60)},
    {"F3", noCharacter(61, 61)},
    {"F4", noCharacter(62, 62)},
    {"F5", noCharacter(63, 63)},
    {"F6", noCharacter(64, 64)},
    {"F7", noCharacter(65, 65)},
    {"F8", noCharacter(66, 66)},
    {"F9", noCharacter(67, 67)},
    {"F10", noCharacter(68, 68)},
    {"F11", noCharacter(87, 133)},
    {"F12", noCharacter(88, 134)},
    {"Up", noCharacter(72, 72)},
    {"Down", noCharacter(80, 80)},
    {"Left", noCharacter(75, 75)},
    {"Right", noCharacter(77, 77)},
    {"Home", noCharacter(71, 71)},
    {"End", noCharacter(79, 79)},
    {"PgUp", noCharacter(73, 73)},
    {"PgDn", noCharacter(81, 81)},
    {"Ins", noCharacter(82, 82)},
    {"Del", noCharacter(83, 83)},
    {"GreyUp", noCharacter(72, 72, true)},
    {"GreyDown", noCharacter(80, 80, true)},
    {"GreyLeft", noCharacter(75, 75, true)},
    {"GreyRight", noCharacter(77, 77, true)},
    {"GreyHome", noCharacter(71, 71, true)},
    {"GreyEnd", noCharacter(79, 79, true)},
    {"GreyPgUp", noCharacter(73, 73, true)},
    {"GreyPgDn", noCharacter(81, 81, true)},
    {"GreyIns", noCharacter(82, 82, true)},
    {"GreyDel", noCharacter(83, 83, true)},
    {"CtrlLeft", noCharacter(75, 115)},
    {"CtrlRight", noCharacter(77, 116)},
    {"CtrlEnd", noCharacter(79, 117)},
    {"CtrlHome", noCharacter(71, 119)},
    {"CtrlPgDn", noCharacter(81, 118)},
    {"CtrlBreak", noCharacter(70, 0)},
    {"Shift-F1", noCharacter(59, 84)},
    {"Ctrl-\\", character(43, 28)},
    {"Ctrl-]", character(27, 29)},
    {"Alt-0", character(0, 0)},
    {"Alt-65", character(0, 65)},
    {"Alt-255", character(0, 255)},
    {"Alt-007", character(0, 7)},
};

TEST(KeyNames, EveryNamedKeyHasItsScanCodeAndCode) {
  for (const NameCase& c : kNames) {
    // namedKey returns an optional. An unknown name compares unequal to the event, so it fails
    // here without being dereferenced.
    EXPECT_EQ(namedKey(c.name), c.event) << c.name;
  }
}

TEST(KeyNames, CtrlLettersAreTheCodesOneToTwentySixOnTheLettersKeys) {
  // Make codes of a US keyboard's letter rows.
  const std::pair<const char*, std::uint8_t> rows[] = {
      {"QWERTYUIOP", 16}, {"ASDFGHJKL", 30}, {"ZXCVBNM", 44}};
  // Counts the letters visited, so that a letter dropped from the rows above fails the test
  // instead of going unchecked.
  int seen = 0;
  for (auto [letters, firstScan] : rows) {
    for (int i = 0; letters[i] != 0; ++i, ++seen) {
      std::string name = std::string("Ctrl-") + letters[i];
      auto code = static_cast<std::uint8_t>(letters[i] - 'A' + 1);
      // Scan codes run on along a row. For C, the third letter of the last row, that is 44 + 2 =
      // 46, with code 'C' - 'A' + 1 = 3.
      EXPECT_EQ(namedKey(name), character(static_cast<std::uint8_t>(firstScan + i), code)) << name;
    }
  }
  EXPECT_EQ(seen, 26);
}

// Names are case-sensitive and must match to their last character. Alt numbers and the numbers of
// Key- names end at 255, and Char-0001-1 shows that four digits are refused even when the value
// would fit.
TEST(KeyNames, NamesOutsideTheTableAreUnknown) {
  for (const char* name : {"enter",           "ENTER",    "F13",        "F0",       "Ctrl-a",
                           "Ctrl-AB",         "Ctrl-1",   "Alt-256",    "Alt-",     "Alt-1a",
                           "Alt-1000",        "Alt--1",   "Grey",       "Shift-F2", "",
                           "Key-59",          "Key-59-",  "Key-256-1",  "Char-1-x", "Key-1-2-3",
                           "GreyGreyKey-1-2", "Key--1-2", "Char-0001-1"}) {
    // Tests whether there is an event at all, not its contents: Key-0-0 is a known name although
    // its codes are both zero.
    EXPECT_FALSE(namedKey(name)) << name;
  }
}

TEST(KeyNames, EveryKeyEventHasANameByItsCodes) {
  // The form is Key-scan-code without a character and Char-scan-code with one; Grey in front sets
  // the prefix flag.
  EXPECT_EQ(namedKey("Key-59-84"), noCharacter(59, 84));
  EXPECT_EQ(namedKey("GreyKey-72-72"), (KeyEvent{72, true, false, 0, 72}));
  EXPECT_EQ(namedKey("Char-30-1"), character(30, 1));
  EXPECT_EQ(namedKey("GreyChar-28-13"), (KeyEvent{28, true, true, 13, 0}));
  EXPECT_EQ(namedKey("Key-0-0"), noCharacter(0, 0));
}

// A recording's lines: each event parses back to exactly itself, at its tick.
TEST(KeyScript, TheLineOfAnyKeyEventParsesBackToIt) {
  std::vector<KeyEvent> events;
  // Steps of 3 and 5 keep the run short and still reach both ends, since 255 is a multiple of
  // each. Every pair is tried in the four combinations of prefix and character.
  for (int scan = 0; scan < 256; scan += 3) {
    for (int code = 0; code < 256; code += 5) {
      const auto s = static_cast<std::uint8_t>(scan);
      const auto c = static_cast<std::uint8_t>(code);
      events.push_back(character(s, c));
      events.push_back(noCharacter(s, c));
      events.push_back(KeyEvent{s, true, true, c, 0});
      events.push_back(KeyEvent{s, true, false, 0, c});
    }
  }
  for (const char* name : {"Enter", "Esc", "Space", "F1", "Shift-F1", "GreyUp", "CtrlLeft",
                           "CtrlBreak", "Ctrl-C", "Alt-65", "Backspace", "Tab"}) {
    events.push_back(*namedKey(name));
  }
  // Starts at 33 because the blank is already covered by the name Space above.
  for (char c = 33; c < 127; ++c)
    events.push_back(parseKeyScript(std::string("type ") + c).at(0).keys.at(0));
  std::uint64_t at = 0;
  for (const KeyEvent& event : events) {
    at += 3200;
    const std::string line = scriptLineOf(at, event);
    // Each line is parsed as a script of its own, so the check that times run forward does not
    // come into play between events.
    const std::vector<ScriptEvent> parsed = parseKeyScript(line);
    ASSERT_EQ(parsed.size(), 1u) << line;
    EXPECT_EQ(parsed[0].timing, ScriptTiming{AtTicks{at}}) << line;
    EXPECT_EQ(parsed[0].keys, std::vector<KeyEvent>{event}) << line;
  }
  // Shows which form the writer picks: a name where the key has one, otherwise type. Space goes by
  // name, and # can stand after type because the text there is not searched for comments.
  EXPECT_EQ(scriptLineOf(6400, *namedKey("Enter")), "@6400t key Enter");
  EXPECT_EQ(scriptLineOf(7, parseKeyScript("type #").at(0).keys.at(0)), "@7t type #");
  EXPECT_EQ(scriptLineOf(7, *namedKey("Space")), "@7t key Space");
}

// The expected line number is part of the event, counted from 1. A key event holds no file name,
// and a screen event below holds no keys.
ScriptEvent keysAt(ScriptTiming timing, std::vector<KeyEvent> keys, int line) {
  return ScriptEvent{timing, std::move(keys), std::nullopt, line};
}
ScriptEvent screenAt(ScriptTiming timing, std::string file, int line) {
  return ScriptEvent{timing, {}, std::move(file), line};
}

constexpr KeyEvent kA = character(30, 'a');
constexpr KeyEvent kB = character(48, 'b');
constexpr KeyEvent kBlank = character(57, ' ');
// The scan code is that of the 3 key. Shift shows in the character alone, so '#' and '3' share
// scan code 4.
constexpr KeyEvent kHash = character(4, '#');
constexpr KeyEvent kEnter = character(28, 13);
constexpr KeyEvent kF1 = noCharacter(59, 59);

struct LineCase {
  const char* script;
  std::vector<ScriptEvent> events;
};

TEST(KeyScript, LinesBecomeEventsInFileOrder) {
  const LineCase cases[] = {
      {"", {}},
      {"\n  \n\t\n# a comment\n   # indented comment\n", {}},
      {"key Enter", {keysAt(WhenIdle{}, {kEnter}, 1)}},
      {"key F1 Enter   F1\n", {keysAt(WhenIdle{}, {kF1, kEnter, kF1}, 1)}},
      {"  key\tEnter  # comment\n", {keysAt(WhenIdle{}, {kEnter}, 1)}},
      {"key Enter#comment", {keysAt(WhenIdle{}, {kEnter}, 1)}},
      {"@250 key F1", {keysAt(At{250}, {kF1}, 1)}},
      {"+0 key F1\n+1500 key Enter",
       {keysAt(After{0}, {kF1}, 1), keysAt(After{1500}, {kEnter}, 2)}},
      {"@0007\tkey F1", {keysAt(At{7}, {kF1}, 1)}},
      {"type ab", {keysAt(WhenIdle{}, {kA, kB}, 1)}},
      // The text is everything after the one blank: more blanks and '#' belong to it.
      {"type  a # b ", {keysAt(WhenIdle{}, {kBlank, kA, kBlank, kHash, kBlank, kB, kBlank}, 1)}},
      {"@5 type a", {keysAt(At{5}, {kA}, 1)}},
      {"@3200t key F1\n+1193180t type a",
       {keysAt(AtTicks{3200}, {kF1}, 1), keysAt(AfterTicks{1193180}, {kA}, 2)}},
      {"type a\r\nkey Enter\r\n", {keysAt(WhenIdle{}, {kA}, 1), keysAt(WhenIdle{}, {kEnter}, 2)}},
      {"screen out.txt", {screenAt(WhenIdle{}, "out.txt", 1)}},
      {"+20 screen  dir/my dump.txt   # where", {screenAt(After{20}, "dir/my dump.txt", 1)}},
      {"# header\n\nkey F1\n\n@9 screen s\ntype b",
       {keysAt(WhenIdle{}, {kF1}, 3), screenAt(At{9}, "s", 5), keysAt(WhenIdle{}, {kB}, 6)}},
  };
  for (const LineCase& c : cases) {
    EXPECT_EQ(parseKeyScript(c.script), c.events) << c.script;
  }
}

TEST(KeyScript, TypedCharactersUseTheirUsLayoutKeys) {
  // Each printable character with its make code; shifted characters share their key's.
  const std::pair<const char*, std::uint8_t> keys[] = {
      {"`~", 41}, {"1!", 2},  {"2@", 3},  {"5%", 6},   {"9(", 10},  {"0)", 11},
      {"-_", 12}, {"=+", 13}, {"qQ", 16}, {"pP", 25},  {"[{", 26},  {"]}", 27},
      {"aA", 30}, {"lL", 38}, {";:", 39}, {"'\"", 40}, {"\\|", 43}, {"zZ", 44},
      {"mM", 50}, {",<", 51}, {".>", 52}, {"/?", 53},  {" ", 57},
  };
  for (auto [chars, scan] : keys) {
    std::string text = chars;
    auto events = parseKeyScript("type " + text);
    ASSERT_EQ(events.size(), 1u);
    ASSERT_EQ(events[0].keys.size(), text.size()) << text;
    for (std::size_t i = 0; i < text.size(); ++i) {
      EXPECT_EQ(events[0].keys[i], character(scan, static_cast<std::uint8_t>(text[i]))) << text;
    }
  }
  // Every printable character types something, each with a key of its own.
  std::string all;
  for (char c = 32; c < 127; ++c)
    all += c;
  auto events = parseKeyScript("type " + all);
  ASSERT_EQ(events[0].keys.size(), all.size());
  for (std::size_t i = 0; i < all.size(); ++i) {
    EXPECT_TRUE(events[0].keys[i].hasCharacter);
    EXPECT_EQ(events[0].keys[i].character, static_cast<std::uint8_t>(all[i]));
    // Scan code 0 is what a character without a key gets, as in the next test, so it must not
    // appear for printable ASCII.
    EXPECT_NE(events[0].keys[i].scanCode, 0) << all[i];
  }
}

TEST(KeyScript, NonAsciiTextTypesItsCodePageCodeWithoutAKey) {
  auto events = parseKeyScript("type é░ß■\u00A0");
  ASSERT_EQ(events.size(), 1u);
  // One event per character, not per byte: é is two bytes in UTF-8 and becomes the single code
  // 130. The no-break space gives 255 and stays distinct from the blank, 32.
  EXPECT_EQ(events[0].keys,
            (std::vector<KeyEvent>{character(0, 130), character(0, 176), character(0, 225),
                                   character(0, 254), character(0, 255)}));
}

struct ErrorCase {
  // A string_view, because one script contains a zero byte that would end a C string.
  std::string_view script;
  int line;
  const char* messageStart;
};

TEST(KeyScript, FaultyLinesAreReportedWithTheirLineNumber) {
  const ErrorCase cases[] = {
      {"key Enter\nkey Entr", 2, "unknown key name \"Entr\""},
      {"key F1 enter", 1, "unknown key name \"enter\""},
      {"key", 1, "key needs at least one key name"},
      {"key # nothing", 1, "key needs at least one key name"},
      {"press Enter", 1, "unknown command \"press\""},
      {"\n\nKEY Enter", 3, "unknown command \"KEY\""},
      {"@ key F1", 1, "bad time \"@\""},
      {"@12ms key F1", 1, "bad time \"@12ms\""},
      {"+-3 key F1", 1, "bad time \"+-3\""},
      {"@1.5 key F1", 1, "bad time \"@1.5\""},
      {"@1000000000001 key F1", 1, "bad time"},
      {"@99999999999999999999999 key F1", 1, "bad time"},
      {"@100", 1, "a time needs a command after it"},
      {"@t key F1", 1, "bad time \"@t\""},
      {"@12tt key F1", 1, "bad time \"@12tt\""},
      {"@1193180000000001t key F1", 1, "bad time"},
      {"+5 # comment", 1, "a time needs a command after it"},
      {"type", 1, "type needs a blank and the text to type"},
      {"type ", 1, "type needs a blank and the text to type"},
      {"type\tab", 1, "type needs a blank and the text to type"},
      {"type a\tb", 1, "no key types U+0009"},
      {"type \xE2\x82\xAC", 1, "no key types U+20AC"},  // the euro sign: no code of its own
      {"type \xC3", 1, "the text of type is not valid UTF-8"},
      {"type \xC0\xA0", 1, "the text of type is not valid UTF-8"},      // overlong
      {"type \xED\xA0\x80", 1, "the text of type is not valid UTF-8"},  // a surrogate
      {"screen", 1, "screen needs a file name"},
      {"screen   # none", 1, "screen needs a file name"},
      {"@100 key Enter\n@50 key Enter", 2, "this time comes before the time of line 1"},
      {"@2000t key Enter\n+1 key Enter\n@1 key Enter", 3,
       "this time comes before the time of line 1"},
      {"@5 key Enter\n@5 key Enter\n@5000t key F1", 3, "this time comes before the time of line 2"},
  };
  for (const ErrorCase& c : cases) {
    try {
      parseKeyScript(c.script);
      // Reached only if the parser did not throw, so an accepted faulty line fails the test.
      ADD_FAILURE() << "accepted: " << c.script;
    } catch (const ScriptError& e) {
      EXPECT_EQ(e.line, c.line) << c.script;
      EXPECT_TRUE(e.message.starts_with(c.messageStart)) << c.script << " -> " << e.message;
      EXPECT_EQ(std::string(e.what()), "line " + std::to_string(c.line) + ": " + e.message);
    }
  }
}

// The latest time in milliseconds delivers a key that a recording line can hold.
TEST(KeyScript, TheLatestTimeInMillisecondsHasALineInTicks) {
  const std::uint64_t at = ticksFromMilliseconds(kMaxScriptMilliseconds);
  // The two units have separate upper limits. If the one for ticks were lower than the converted
  // millisecond limit, this parse would throw.
  const std::vector<ScriptEvent> events = parseKeyScript(scriptLineOf(at, *namedKey("F1")));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].timing, ScriptTiming{AtTicks{at}});
}

// Times run forward: @ times may stay the same or grow, in either unit, with
// relative and idle events between them.
TEST(KeyScript, AtTimesThatRunForwardAreTaken) {
  const std::vector<ScriptEvent> events =
      parseKeyScript("@5 key Enter\n@5 key F1\n+0 key F1\nkey Up\n@5966t key Down\n@6 key Up\n");
  ASSERT_EQ(events.size(), 6u);
  // The event keeps the unit it was written in. 5966 ticks is just at or after 5 ms and well
  // before 6 ms, so the line fits between its neighbours.
  EXPECT_EQ(events[4].timing, ScriptTiming{AtTicks{5966}});
}

// The words a faulty line quotes come back with their control characters and
// invalid bytes escaped: the message cannot drive the terminal it is shown on.
TEST(KeyScript, FaultyLinesQuoteTheirWordsEscaped) {
  // Each escaped byte becomes \x and two lower-case hex digits, even the two bytes of a valid
  // UTF-8 control character. The explicit length 7 keeps the text after the zero byte, and the
  // split literal stops the compiler from reading the e of "ess" as another hex digit.
  const ErrorCase cases[] = {
      {"key Enter\x1b]2;INJECTED\x07\x1b[2J", 1,
       "unknown key name \"Enter\\x1b]2;INJECTED\\x07\\x1b[2J\""},
      {std::string_view("key A\0B", 7), 1, "unknown key name \"A\\x00B\""},
      {"press\x9b", 1, "unknown command \"press\\x9b\""},
      {"pr\xc2\x9b"
       "ess",
       1, "unknown command \"pr\\xc2\\x9bess\""},
      {"@1\r2 key F1", 1, "bad time \"@1\\x0d2\""},
  };
  for (const ErrorCase& c : cases) {
    try {
      parseKeyScript(c.script);
      ADD_FAILURE() << "accepted: " << c.script;
    } catch (const ScriptError& e) {
      EXPECT_TRUE(e.message.starts_with(c.messageStart)) << e.message;
      for (char ch : std::string(e.what())) {
        // Where char is signed, bytes from 0x80 up would be negative and wrongly count as below
        // 0x20.
        const auto byte = static_cast<unsigned char>(ch);
        EXPECT_FALSE(byte < 0x20 || byte == 0x7f) << "a raw control byte in " << e.what();
      }
    }
  }
}

// A recording whose last line has no newline was cut off while it was written:
// the whole lines are its events, and the cut one is told. A script that is no
// recording may end without a newline; a damaged line in the middle is faulty.
TEST(KeyScript, ARecordingCutOffMidLineKeepsItsWholeLines) {
  const std::string heading = std::string(kRecordingHeading) + "vorpax on 2026-01-01\n";
  const ParsedScript cut = parseScript(heading + "@100t key Enter\n@200t key F1\n@6049311");
  ASSERT_EQ(cut.events.size(), 2u);
  EXPECT_EQ(cut.events[1].timing, ScriptTiming{AtTicks{200}});
  EXPECT_EQ(cut.cutOffLine, 4);

  // Cut where the rest would still parse: a recording's line is whole only with its newline.
  EXPECT_EQ(parseScript(heading + "@100t key F1").events.size(), 0u);

  const ParsedScript whole = parseScript(heading + "@100t key Enter\n");
  EXPECT_EQ(whole.events.size(), 1u);
  // 0 means that nothing was cut off; real line numbers start at 1.
  EXPECT_EQ(whole.cutOffLine, 0);

  const ParsedScript script = parseScript("key Enter\nkey F1");
  EXPECT_EQ(script.events.size(), 2u);
  EXPECT_EQ(script.cutOffLine, 0);

  try {
    parseScript(heading + "@100t key Enter\n@6049311\n@200t key F1\n");
    ADD_FAILURE() << "a damaged line in the middle was taken";
  } catch (const ScriptError& e) {
    EXPECT_EQ(e.line, 3);
  }
}

}  // namespace
}  // namespace vorpax
