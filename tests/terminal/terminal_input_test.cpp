/*
 * Feeds byte strings to the terminal input decoder and compares the key events and terminal
 * replies that come out with expected values. The table tests go through decodePieces, which
 * starts a new decoder, hands it the input in the pieces given, and then flushes it as the escape
 * timeout would. Since a read may end inside a sequence, the tables are also run with the input
 * split at each position. Other tests hold a decoder themselves, to look at its state between
 * feeding and flushing or to change its setting midway. The last one runs two decoders over the
 * same pseudo-random stream, cut differently, and expects equal keys.
 */
#include "terminal/terminal_input.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace vorpax {
namespace {

using namespace std::string_literals;

// A key event as plain values, so that gtest compares and prints it.
struct Key {
  // The PC make code, or 0 for a character that no key of the US layout types: "a" gives 30, e
  // acute gives 0.
  int scanCode;
  // Expected only on the cursor block, and only while keypadDistinguished is on: Up on the block
  // is then 72 with the prefix, Up on the keypad 72 without it.
  bool extendedPrefix;
  // Says which of the next two fields carries the key: the character when true, the key code when
  // false. The other one must be 0.
  bool hasCharacter;
  // A control code or a code page 437 code, so Enter is 13 and e acute 130, not its Unicode value
  // 233.
  int character;
  // The key queue's code for a key without a character. It often equals the scan code, but a
  // modifier can change it: F1 is 59 and 59, Shift+F1 is 59 and 84.
  int keyCode;
  // Compares all five fields, so a decoder that leaves a stray key code beside a character fails
  // the test even though the character is right.
  bool operator==(const Key&) const = default;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of Key.
// Characters are printed as numbers, which keeps control codes readable: Ctrl-C shows as char(46,
// 3), and Up with the prefix as fn(72, 72, E0).
void PrintTo(const Key& key, std::ostream* os) {
  if (key.hasCharacter) {
    *os << "char(" << key.scanCode << ", " << key.character << ")";
  } else {
    *os << "fn(" << key.scanCode << ", " << key.keyCode << (key.extendedPrefix ? ", E0" : "")
        << ")";
  }
}

// Expected key with a character: no prefix and key code 0, the only combination that
// expectPlausible accepts too.
Key chr(int scanCode, int character) {
  return {scanCode, false, true, character, 0};
}
// Expected key without a character, with a queue code that may differ from the scan code, as in
// fn(59, 94) for Ctrl+F1.
Key fn(int scanCode, int keyCode, bool prefix = false) {
  return {scanCode, prefix, false, 0, keyCode};
}
// For keys whose queue code is the scan code itself: fn(72) stands for {72, false, false, 0, 72}.
Key fn(int scanCode) {
  return fn(scanCode, scanCode);
}
// A cursor block key as it is decoded with keypadDistinguished on; Ctrl+Right is then e0(77, 116),
// against fn(77, 116) with the setting off.
Key e0(int scanCode, int keyCode) {
  return fn(scanCode, keyCode, true);
}
Key e0(int scanCode) {
  return e0(scanCode, scanCode);
}

// Keeps the order and the number of the events, so comparing the result also catches a key that is
// doubled, missing or out of turn.
std::vector<Key> view(const std::vector<KeyEvent>& events) {
  std::vector<Key> keys;
  for (const KeyEvent& e : events) {
    // Brace initialisation refuses narrowing, so this stops compiling if a KeyEvent field becomes
    // a type that int cannot hold.
    keys.push_back({e.scanCode, e.extendedPrefix, e.hasCharacter, e.character, e.keyCode});
  }
  return keys;
}

// The span only points at the text, which must outlive it. Going through unsigned bytes makes 0xC3
// arrive as 195 where a signed char would give a negative number. A plain literal passed here ends
// at its first NUL, because its length is found by searching for one; input holding a NUL needs a
// std::string with its own length.
std::span<const std::uint8_t> bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Feeds the text in the given pieces, then lets the escape timeout pass.
std::vector<Key> decodePieces(const std::vector<std::string_view>& pieces,
                              bool keypadDistinguished = false,
                              std::vector<TerminalReply>* replies = nullptr) {
  // Each call has a decoder of its own, so one split of an input cannot influence the next.
  TerminalInputDecoder decoder;
  // Has to be set before the first byte is fed, since the decoder uses the setting when it makes a
  // key: the same arrow sequence gives fn(72) or e0(72) depending on it.
  decoder.keypadDistinguished = keypadDistinguished;
  std::vector<KeyEvent> events;
  // Takes the replies of a caller that passed no vector; they are dropped when the function
  // returns.
  std::vector<TerminalReply> ignored;
  for (std::string_view piece : pieces) {
    // Nothing is flushed between pieces, so they count as reads that follow each other within the
    // timeout. The events of all pieces collect in one vector.
    feedBytes(decoder, bytes(piece), events, replies ? *replies : ignored);
  }
  // Settles what the last piece left open. A lone ESC becomes the Escape key and ESC [ becomes
  // Alt+[, while a longer unfinished sequence such as ESC [ 1 ; 5 gives no key at all.
  flushPending(decoder, events);
  // Must hold for every input, an unfinished one included, as one flush is enough to settle
  // whatever waits. EXPECT rather than ASSERT lets the function go on and return its keys.
  EXPECT_FALSE(hasPending(decoder));
  return view(events);
}

// The whole text as a single read, followed by the timeout.
std::vector<Key> decode(std::string_view text, bool keypadDistinguished = false) {
  return decodePieces({text}, keypadDistinguished);
}

// One case of the decoding table. The name becomes part of the test's name, so gtest needs it to
// be unique and made of letters, digits and underscores.
struct Row {
  const char* name;
  // A std::string, so that it can hold a NUL byte and inputs built at run time, such as the
  // overlong sequences with 70 digits.
  std::string input;
  // An empty list is a real expectation: the input must vanish without a key, as the release of a
  // key does.
  std::vector<Key> keys;
  // Copied into the decoder before it is fed. A row that leaves it out runs with the cursor block
  // and the keypad not told apart.
  bool keypadDistinguished = false;
};

// Expected codes: PC set-1 make codes on a US layout, and the key queue's codes
// for keys without a character (Shift+F1 84, Ctrl+F1 94, Alt+F1 104, ...).
const std::vector<Row> kRows = {
    // Plain text and control codes.
    {"LowerLetter", "a", {chr(30, 'a')}},
    {"UpperLetter", "A", {chr(30, 'A')}},
    {"LastLetter", "z", {chr(44, 'z')}},
    {"Digit", "1", {chr(2, '1')}},
    {"Zero", "0", {chr(11, '0')}},
    {"ShiftedDigit", "!", {chr(2, '!')}},
    {"Space", " ", {chr(57, ' ')}},
    {"Punctuation", "/\\`~", {chr(53, '/'), chr(43, '\\'), chr(41, '`'), chr(41, '~')}},
    {"Text", "Hi.", {chr(35, 'H'), chr(23, 'i'), chr(52, '.')}},
    {"CtrlA", "\x01", {chr(30, 1)}},
    {"CtrlC", "\x03", {chr(46, 3)}},
    {"CtrlZ", "\x1a", {chr(44, 26)}},
    {"CtrlJ", "\n", {chr(36, 10)}},
    {"Tab", "\t", {chr(15, 9)}},
    {"Enter", "\r", {chr(28, 13)}},
    {"BackspaceDel", "\x7f", {chr(14, 8)}},
    {"BackspaceCtrlH", "\b", {chr(14, 8)}},
    {"CtrlBackslash", "\x1c", {chr(43, 28)}},
    {"CtrlRightBracket", "\x1d", {chr(27, 29)}},
    {"Code30", "\x1e", {chr(7, 30)}},
    {"Code31", "\x1f", {chr(12, 31)}},
    {"NulIsCtrl2", "\0"s, {fn(3, 3)}},
    // UTF-8 as code page 437.
    {"EAcute", "\xc3\xa9", {chr(0, 130)}},
    {"Pound", "\xc2\xa3", {chr(0, 156)}},
    {"BoxVertical", "\xe2\x94\x82", {chr(0, 179)}},
    {"FullBlock", "\xe2\x96\x88", {chr(0, 219)}},
    {"SmallSquare", "\xe2\x96\xa0", {chr(0, 254)}},
    {"NoBreakSpace", "\xc2\xa0", {chr(0, 255)}},
    {"SharpS", "\xc3\x9f", {chr(0, 225)}},
    {"House", "\xe2\x8c\x82", {chr(0, 127)}},
    {"EuroHasNoCode",
     "\xe2\x82\xac"
     "a",
     {chr(30, 'a')}},
    {"EmojiHasNoCode",
     "\xf0\x9f\x98\x80"
     "a",
     {chr(30, 'a')}},
    {"ArrowGlyphIsNotEscape",
     "\xe2\x86\x90"
     "a",
     {chr(30, 'a')}},
    // Escape and Alt.
    {"LoneEscape", "\x1b", {chr(1, 27)}},
    {"EscapeEscape", "\x1b\x1b", {chr(1, 27), chr(1, 27)}},
    {"EscapeThenArrow", "\x1b\x1b[A", {chr(1, 27), fn(72)}},
    {"AltA",
     "\x1b"
     "a",
     {fn(30)}},
    {"AltShiftA",
     "\x1b"
     "A",
     {fn(30)}},
    {"AltX", "\x1bx", {fn(45)}},
    // ESC P alone, and then the timeout, is Alt+Shift+P; followed, it opens a
    // device control string, whose bytes are never keys.
    {"AltShiftPAlone", "\x1bP", {fn(25)}},
    {"ControlStringIsNoKey", "\x1bP>|xterm(390)\x1b\\a", {chr(30, 'a')}},
    {"ControlStringCancelled",
     "\x1bP1$r2 \x18"
     "b",
     {chr(48, 'b')}},
    {"ControlStringCutBySequence", "\x1bP1$r2\x1b[A", {fn(72)}},
    {"OverlongControlString", "\x1bP1$r" + std::string(100, '1') + " q\x1b\\a", {chr(30, 'a')}},
    {"Alt1",
     "\x1b"
     "1",
     {fn(2, 120)}},
    {"Alt0",
     "\x1b"
     "0",
     {fn(11, 129)}},
    {"AltEquals", "\x1b=", {fn(13, 131)}},
    {"AltBackspace", "\x1b\x7f", {fn(14)}},
    {"AltEnter", "\x1b\r", {fn(28)}},
    {"AltTab", "\x1b\t", {fn(15, 165)}},
    {"AltCtrlA", "\x1b\x01", {fn(30)}},
    {"AltSpace", "\x1b ", {chr(57, ' ')}},
    {"AltNonAscii", "\x1b\xc3\xa9", {chr(0, 130)}},
    {"AltBracketAlone", "\x1b[", {fn(26)}},
    {"AltShiftOAlone", "\x1bO", {fn(24)}},
    {"AltBracketThenCtrlC", "\x1b[\x03", {fn(26), chr(46, 3)}},
    // Cursor keys: without the prefix, so that they act as the trap keys.
    {"CsiUp", "\x1b[A", {fn(72)}},
    {"CsiDown", "\x1b[B", {fn(80)}},
    {"CsiRight", "\x1b[C", {fn(77)}},
    {"CsiLeft", "\x1b[D", {fn(75)}},
    {"Ss3Up", "\x1bOA", {fn(72)}},
    {"Ss3Down", "\x1bOB", {fn(80)}},
    {"Ss3Right", "\x1bOC", {fn(77)}},
    {"Ss3Left", "\x1bOD", {fn(75)}},
    {"CsiHome", "\x1b[H", {fn(71)}},
    {"CsiEnd", "\x1b[F", {fn(79)}},
    {"Ss3Home", "\x1bOH", {fn(71)}},
    {"Ss3End", "\x1bOF", {fn(79)}},
    {"TildeHome", "\x1b[1~", {fn(71)}},
    {"TildeInsert", "\x1b[2~", {fn(82)}},
    {"TildeDelete", "\x1b[3~", {fn(83)}},
    {"TildeEnd", "\x1b[4~", {fn(79)}},
    {"TildePageUp", "\x1b[5~", {fn(73)}},
    {"TildePageDown", "\x1b[6~", {fn(81)}},
    {"RxvtHome", "\x1b[7~", {fn(71)}},
    {"RxvtEnd", "\x1b[8~", {fn(79)}},
    {"KeypadBegin", "\x1b[E", {fn(76)}},
    // Function keys.
    {"Ss3F1", "\x1bOP", {fn(59)}},
    {"Ss3F2", "\x1bOQ", {fn(60)}},
    {"Ss3F3", "\x1bOR", {fn(61)}},
    {"Ss3F4", "\x1bOS", {fn(62)}},
    {"TildeF1", "\x1b[11~", {fn(59)}},
    {"TildeF4", "\x1b[14~", {fn(62)}},
    {"TildeF5", "\x1b[15~", {fn(63)}},
    {"TildeF6", "\x1b[17~", {fn(64)}},
    {"TildeF7", "\x1b[18~", {fn(65)}},
    {"TildeF8", "\x1b[19~", {fn(66)}},
    {"TildeF9", "\x1b[20~", {fn(67)}},
    {"TildeF10", "\x1b[21~", {fn(68)}},
    {"TildeF11", "\x1b[23~", {fn(87, 133)}},
    {"TildeF12", "\x1b[24~", {fn(88, 134)}},
    {"CsiF1", "\x1b[P", {fn(59)}},
    {"LinuxF1", "\x1b[[A", {fn(59)}},
    {"LinuxF3", "\x1b[[C", {fn(61)}},
    {"LinuxF5", "\x1b[[E", {fn(63)}},
    // Modifiers as the second parameter.
    {"ShiftF1", "\x1b[1;2P", {fn(59, 84)}},
    {"CtrlF1", "\x1b[1;5P", {fn(59, 94)}},
    {"AltF1", "\x1b[1;3P", {fn(59, 104)}},
    {"ShiftF3", "\x1b[1;2R", {fn(61, 86)}},
    {"OldXtermShiftF1", "\x1bO2P", {fn(59, 84)}},
    {"ShiftF5", "\x1b[15;2~", {fn(63, 88)}},
    {"CtrlF10", "\x1b[21;5~", {fn(68, 103)}},
    {"AltF10", "\x1b[21;3~", {fn(68, 113)}},
    {"ShiftF11", "\x1b[23;2~", {fn(87, 135)}},
    {"ShiftF12", "\x1b[24;2~", {fn(88, 136)}},
    {"CtrlF11", "\x1b[23;5~", {fn(87, 137)}},
    {"CtrlF12", "\x1b[24;5~", {fn(88, 138)}},
    {"AltF11", "\x1b[23;3~", {fn(87, 139)}},
    {"AltF12", "\x1b[24;3~", {fn(88, 140)}},
    {"CtrlRight", "\x1b[1;5C", {fn(77, 116)}},
    {"CtrlLeft", "\x1b[1;5D", {fn(75, 115)}},
    {"CtrlEnd", "\x1b[1;5F", {fn(79, 117)}},
    {"CtrlHome", "\x1b[1;5H", {fn(71, 119)}},
    {"CtrlPageDown", "\x1b[6;5~", {fn(81, 118)}},
    {"CtrlPageUp", "\x1b[5;5~", {fn(73, 132)}},
    {"CtrlUp", "\x1b[1;5A", {fn(72, 141)}},
    {"AltUp", "\x1b[1;3A", {fn(72, 152)}},
    {"ShiftUpIsUp", "\x1b[1;2A", {fn(72)}},
    {"CtrlShiftRightIsCtrlRight", "\x1b[1;6C", {fn(77, 116)}},
    {"CtrlAltRightIsAltRight", "\x1b[1;7C", {fn(77, 157)}},
    {"CtrlDelete", "\x1b[3;5~", {fn(83, 147)}},
    // rxvt.
    {"RxvtCtrlInsert", "\x1b[2^", {fn(82, 146)}},
    {"RxvtCtrlEnd", "\x1b[8^", {fn(79, 117)}},
    {"RxvtCtrlF1", "\x1b[11^", {fn(59, 94)}},
    {"RxvtShiftDelete", "\x1b[3$", {fn(83)}},
    {"RxvtShiftDeleteThenKey", "\x1b[3$a", {fn(83), chr(30, 'a')}},
    {"RxvtCtrlShiftF1", "\x1b[11@", {fn(59, 94)}},
    {"RxvtShiftF3", "\x1b[25~", {fn(61, 86)}},
    {"RxvtShiftF10", "\x1b[34~", {fn(68, 93)}},
    {"RxvtShiftUp", "\x1b[a", {fn(72)}},
    {"RxvtCtrlUp", "\x1bOa", {fn(72, 141)}},
    {"RxvtCtrlLeft", "\x1bOd", {fn(75, 115)}},
    {"BackTab", "\x1b[Z", {fn(15)}},
    // The keypad in application mode.
    {"AppKeypad8", "\x1bOx", {chr(72, '8')}},
    {"AppKeypad0", "\x1bOp", {chr(82, '0')}},
    {"AppKeypadEnter", "\x1bOM", {chr(28, 13)}},
    {"AppKeypadPlus", "\x1bOk", {chr(78, '+')}},
    // Kitty keyboard protocol: keypad keys have codes of their own.
    {"KittyKeypadUp", "\x1b[57419u", {fn(72)}, true},
    {"KittyKeypadDown", "\x1b[57420u", {fn(80)}, true},
    {"KittyKeypadLeft", "\x1b[57417u", {fn(75)}, true},
    {"KittyKeypadRight", "\x1b[57418u", {fn(77)}, true},
    {"KittyKeypadHome", "\x1b[57423u", {fn(71)}, true},
    {"KittyKeypadEnd", "\x1b[57424u", {fn(79)}, true},
    {"KittyKeypadPageUp", "\x1b[57421u", {fn(73)}, true},
    {"KittyKeypadPageDown", "\x1b[57422u", {fn(81)}, true},
    {"KittyKeypadInsert", "\x1b[57425u", {fn(82)}, true},
    {"KittyKeypadDelete", "\x1b[57426u", {fn(83)}, true},
    {"KittyKeypadBegin", "\x1b[57427~", {fn(76)}, true},
    {"KittyKeypadCtrlLeft", "\x1b[57417;5u", {fn(75, 115)}, true},
    {"KittyKeypad8", "\x1b[57407u", {chr(72, '8')}, true},
    {"KittyKeypad2", "\x1b[57401u", {chr(80, '2')}, true},
    {"KittyKeypad0", "\x1b[57399u", {chr(82, '0')}, true},
    {"KittyKeypad9", "\x1b[57408u", {chr(73, '9')}, true},
    {"KittyKeypadCtrl8", "\x1b[57407;5u", {fn(72, 141)}, true},
    {"KittyKeypadPoint", "\x1b[57409u", {chr(83, '.')}, true},
    {"KittyKeypadEnter", "\x1b[57414u", {chr(28, 13)}, true},
    {"KittyKeypadUpInLegacySetting", "\x1b[57419u", {fn(72)}, false},
    // ... and the cursor block then carries the prefix.
    {"KittyBlockUp", "\x1b[A", {e0(72)}, true},
    {"KittyBlockDown", "\x1b[B", {e0(80)}, true},
    {"KittyBlockSs3Up", "\x1bOA", {e0(72)}, true},
    {"KittyBlockCtrlRight", "\x1b[1;5C", {e0(77, 116)}, true},
    {"KittyBlockDelete", "\x1b[3~", {e0(83)}, true},
    {"KittyBlockHome", "\x1b[H", {e0(71)}, true},
    {"KittyF1HasNoPrefix", "\x1b[P", {fn(59)}, true},
    {"KittyF3", "\x1b[13~", {fn(61)}, true},
    // Kitty keys in CSI u form.
    {"KittyCtrlC", "\x1b[99;5u", {chr(46, 3)}, true},
    {"KittyCtrlA", "\x1b[97;5u", {chr(30, 1)}, true},
    {"KittyCtrlShiftA", "\x1b[97;6u", {chr(30, 1)}, true},
    {"KittyCtrlI", "\x1b[105;5u", {chr(23, 9)}, true},
    {"KittyCtrlBracket", "\x1b[91;5u", {chr(26, 27)}, true},
    {"KittyCtrl2", "\x1b[50;5u", {fn(3, 3)}, true},
    {"KittyCtrlSemicolonIsNothing", "\x1b[59;5u", {}, true},
    {"KittyAltA", "\x1b[97;3u", {fn(30)}, true},
    {"KittyCtrlAltA", "\x1b[97;7u", {fn(30)}, true},
    {"KittyAlt1", "\x1b[49;3u", {fn(2, 120)}, true},
    {"KittyPlainA", "\x1b[97u", {chr(30, 'a')}, true},
    {"KittyShiftA", "\x1b[97;2u", {chr(30, 'A')}, true},
    {"KittyShiftedKey", "\x1b[97:65;2u", {chr(30, 'A')}, true},
    {"KittyShift1", "\x1b[49;2u", {chr(2, '!')}, true},
    {"KittyCapsLock", "\x1b[97;65u", {chr(30, 'A')}, true},
    {"KittyCapsLockShift", "\x1b[97;66u", {chr(30, 'a')}, true},
    {"KittyText", "\x1b[97;2;65u", {chr(30, 'A')}, true},
    {"KittyTextWithoutModifiers", "\x1b[97;;229u", {chr(0, 134)}, true},
    {"KittyTextWithoutKey", "\x1b[0;;233u", {chr(0, 130)}, true},
    {"KittyBaseLayoutCtrl", "\x1b[1089::99;5u", {chr(46, 3)}, true},
    {"KittyEnter", "\x1b[13u", {chr(28, 13)}, true},
    {"KittyCtrlEnter", "\x1b[13;5u", {chr(28, 10)}, true},
    {"KittyAltEnter", "\x1b[13;3u", {fn(28)}, true},
    {"KittyTab", "\x1b[9u", {chr(15, 9)}, true},
    {"KittyShiftTab", "\x1b[9;2u", {fn(15)}, true},
    {"KittyBackspace", "\x1b[127u", {chr(14, 8)}, true},
    {"KittyCtrlBackspace", "\x1b[127;5u", {chr(14, 127)}, true},
    {"KittyEscape", "\x1b[27u", {chr(1, 27)}, true},
    {"KittyAltEscape", "\x1b[27;3u", {fn(1)}, true},
    {"KittyCtrlPause", "\x1b[57362;5u", {fn(70, 0)}, true},
    {"KittyPauseAlone", "\x1b[57362u", {}, true},
    {"KittyF13IsNothing", "\x1b[57376u", {}, true},
    {"KittyShiftKeyIsNothing", "\x1b[57441;2u", {}, true},
    // Kitty event types: press and repeat are key-downs, release nothing.
    {"KittyPress", "\x1b[97;1:1u", {chr(30, 'a')}, true},
    {"KittyRepeat", "\x1b[97;1:2u", {chr(30, 'a')}, true},
    {"KittyRelease", "\x1b[97;1:3u", {}, true},
    {"KittyArrowRepeat", "\x1b[1;1:2A", {e0(72)}, true},
    {"KittyArrowRelease", "\x1b[1;1:3A", {}, true},
    {"KittyTildeRelease", "\x1b[3;1:3~", {}, true},
    {"KittyKeypadRelease", "\x1b[57419;1:3u", {}, true},
    {"KittyF1Repeat", "\x1b[1;2:2P", {fn(59, 84)}, true},
    // xterm modifyOtherKeys.
    {"ModifyOtherKeysCtrlC", "\x1b[27;5;99~", {chr(46, 3)}},
    {"ModifyOtherKeysCtrlEnter", "\x1b[27;5;13~", {chr(28, 10)}},
    // Keys run on.
    {"KeysInARow", "a\x1b[Ab\x1bOP\r", {chr(30, 'a'), fn(72), chr(48, 'b'), fn(59), chr(28, 13)}},
    // Bracketed paste: typed text, line ends as one Enter, everything else dropped.
    {"Paste",
     "\x1b[200~ab\r\ncd\x1b[A\x03\x1b\x1b[201~e",
     {chr(30, 'a'), chr(48, 'b'), chr(28, 13), chr(46, 'c'), chr(32, 'd'), chr(18, 'e')}},
    {"PasteLineFeeds",
     "\x1b[200~x\n\ny\t\x1b[201~",
     {chr(45, 'x'), chr(28, 13), chr(28, 13), chr(21, 'y'), chr(15, 9)}},
    {"PasteUtf8", "\x1b[200~\xc3\xa9\x1b[201~", {chr(0, 130)}},
    {"PasteEndWithoutStart", "\x1b[201~a", {chr(30, 'a')}},
    // Unknown and malformed sequences vanish whole; the next key still comes.
    {"UnknownFinal", "\x1b[99Xx", {chr(45, 'x')}},
    {"UnknownModifiedFinal", "\x1b[1;5Yx", {chr(45, 'x')}},
    {"UnknownTildeNumber", "\x1b[99~x", {chr(45, 'x')}},
    {"UnknownSs3", "\x1bO~x", {chr(45, 'x')}},
    {"PrivateArrow", "\x1b[?1Ax", {chr(45, 'x')}},
    {"SecondaryAttributes", "\x1b[>1;4000;29cx", {chr(45, 'x')}},
    {"MouseReport", "\x1b[<0;12;5Mx", {chr(45, 'x')}},
    {"FocusIn", "\x1b[Ix", {chr(45, 'x')}},
    {"CursorStyle", "\x1b[2 qx", {chr(45, 'x')}},
    {"TwoIntermediates", "\x1b[?1$$yx", {chr(45, 'x')}},
    {"MarkerAfterDigits", "\x1b[1?Ax", {chr(45, 'x')}},
    {"DigitsAfterIntermediate", "\x1b[? 1Ax", {chr(45, 'x')}},
    {"ArrowWithThreeParameters", "\x1b[1;5;1Ax", {chr(45, 'x')}},
    {"ArrowWithOtherFirst", "\x1b[2;5Ax", {chr(45, 'x')}},
    {"BadEventType", "\x1b[1;1:9Ax", {chr(45, 'x')}},
    {"BadModifier", "\x1b[1;999Ax", {chr(45, 'x')}},
    {"Overflow", "\x1b[99999999999999999999~x", {chr(45, 'x')}},
    {"OverflowInArrow", "\x1b[1;4294967301Ax", {chr(45, 'x')}},
    {"OverLong", "\x1b[" + std::string(70, '1') + "Ax", {chr(45, 'x')}},
    {"OverLongByParameters", "\x1b[" + std::string(40, ';') + "Ax", {chr(45, 'x')}},
    {"TooManySubParameters",
     "\x1b[97:1:2:3:4:5:6:7:8u"
     "x",
     {chr(45, 'x')}},
    {"KittyControlCode", "\x1b[5ux", {chr(45, 'x')}},
    {"KittyPrivateUse", "\x1b[63743ux", {chr(45, 'x')}},
    {"KittyNoKey", "\x1b[;5ux", {chr(45, 'x')}},
    {"LinuxUnknown", "\x1b[[Zx", {chr(45, 'x')}},
    {"CtrlCCutsSequence", "\x1b[1;\x03x", {chr(46, 3), chr(45, 'x')}},
    {"EscapeCutsSequence", "\x1b[1;5\x1b[Bx", {fn(80), chr(45, 'x')}},
    {"Utf8Truncated", "\xc3x", {chr(45, 'x')}},
    {"Utf8TruncatedByEscape", "\xe2\x94\x1b[A", {fn(72)}},
    {"Utf8LoneContinuation", "\x80x", {chr(45, 'x')}},
    {"Utf8Overlong", "\xc0\x80\xe0\x80\x80x", {chr(45, 'x')}},
    {"Utf8Surrogate", "\xed\xa0\x80x", {chr(45, 'x')}},
    {"Utf8BeyondUnicode", "\xf4\x90\x80\x80\xf5x", {chr(45, 'x')}},
    {"EightBitCsiIsNotASequence",
     "\x9b"
     "Ax",
     {chr(30, 'A'), chr(45, 'x')}},
};

// Makes gtest show the row by its name where it would otherwise dump the bytes of the object.
void PrintTo(const Row& row, std::ostream* os) {
  *os << row.name;
}

// Holds no state; it only ties the rows to the two tests below, so a row added to kRows is checked
// both whole and in pieces.
class TerminalInputTable : public ::testing::TestWithParam<Row> {};

TEST_P(TerminalInputTable, DecodesAsExpected) {
  const Row& row = GetParam();
  EXPECT_EQ(decode(row.input, row.keypadDistinguished), row.keys);
}

// The keys must not depend on where reads end. ESC [ A has three bytes and so four cuts, 0 to 3,
// and then one more run a byte at a time. As no timeout passes between the pieces, ESC in one read
// and [A in the next is still Up and not Escape followed by two letters.
TEST_P(TerminalInputTable, DecodesTheSameSplitAtEveryBoundary) {
  const Row& row = GetParam();
  std::string_view input = row.input;
  // The bound is inclusive, so the first and the last cut each make one piece empty; feeding no
  // bytes must change nothing.
  for (std::size_t cut = 0; cut <= input.size(); ++cut) {
    EXPECT_EQ(decodePieces({input.substr(0, cut), input.substr(cut)}, row.keypadDistinguished),
              row.keys)
        << "split after byte " << cut;
  }
  // Single bytes end a read at every position of the same input, so each intermediate state of the
  // decoder has to survive from one call to the next.
  std::vector<std::string_view> singles;
  for (std::size_t i = 0; i < input.size(); ++i)
    singles.push_back(input.substr(i, 1));
  EXPECT_EQ(decodePieces(singles, row.keypadDistinguished), row.keys) << "byte by byte";
}

// Names the tests after the rows, for example
// Sequences/TerminalInputTable.DecodesAsExpected/CtrlRight, so that a filter can pick one row and
// a failure says which it was.
INSTANTIATE_TEST_SUITE_P(Sequences, TerminalInputTable, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TerminalInput, LoneEscapeWaitsForTheTimeout) {
  TerminalInputDecoder decoder;
  std::vector<KeyEvent> events;
  EXPECT_FALSE(hasPending(decoder));
  feedBytes(decoder, bytes("\x1b"), events);
  EXPECT_TRUE(events.empty());
  // ESC alone could still become Alt with a key or the start of a sequence, so no event may come
  // out yet; hasPending is how the caller learns that a timeout is needed.
  EXPECT_TRUE(hasPending(decoder));
  flushPending(decoder, events);
  EXPECT_EQ(view(events), std::vector<Key>{chr(1, 27)});
  EXPECT_FALSE(hasPending(decoder));
  flushPending(decoder, events);  // nothing left to resolve
  EXPECT_EQ(events.size(), 1u);
}

// The end of a read does not settle an ESC, only a flush does. Here the two reads give the single
// key Alt+A; with a flush between them they would give Escape and then the letter.
TEST(TerminalInput, EscapeFollowedInTheNextReadIsAlt) {
  TerminalInputDecoder decoder;
  std::vector<KeyEvent> events;
  feedBytes(decoder, bytes("\x1b"), events);
  feedBytes(decoder, bytes("a"), events);
  EXPECT_EQ(view(events), std::vector<Key>{fn(30)});
  EXPECT_FALSE(hasPending(decoder));
}

// An ESC is no key that Alt could modify, so the second one shows at once that the first was the
// Escape key. The second must go on waiting, since it may open a sequence itself: ESC ESC [ A is
// Escape and then Up.
TEST(TerminalInput, SecondEscapeResolvesTheFirstAndWaitsItself) {
  TerminalInputDecoder decoder;
  std::vector<KeyEvent> events;
  feedBytes(decoder, bytes("\x1b\x1b"), events);
  EXPECT_EQ(view(events), std::vector<Key>{chr(1, 27)});
  EXPECT_TRUE(hasPending(decoder));
  flushPending(decoder, events);
  EXPECT_EQ(view(events), (std::vector<Key>{chr(1, 27), chr(1, 27)}));
}

// The partial inputs stop inside a modified key, a private sequence, a Linux console function key,
// an SS3 key with a modifier, and a three-byte UTF-8 character. If the flush left any of this
// behind, the x that follows could be taken for the rest of it and be lost.
TEST(TerminalInput, TimeoutDropsAnIncompleteSequenceAndTheNextKeyDecodes) {
  for (std::string_view partial : {"\x1b[1;5", "\x1b[?2026;", "\x1b[[", "\x1bO2", "\xe2\x94"}) {
    TerminalInputDecoder decoder;
    std::vector<KeyEvent> events;
    feedBytes(decoder, bytes(partial), events);
    EXPECT_TRUE(hasPending(decoder)) << partial;
    flushPending(decoder, events);
    EXPECT_FALSE(hasPending(decoder));
    feedBytes(decoder, bytes("x"), events);
    EXPECT_EQ(view(events), std::vector<Key>{chr(45, 'x')}) << partial;
  }
}

// The flush must not end the paste. The first arrow is still inside it and is dropped, while the
// second comes after the end marker and is a key, so exactly one Up is expected after the a.
TEST(TerminalInput, PasteSurvivesTheTimeout) {
  TerminalInputDecoder decoder;
  std::vector<KeyEvent> events;
  feedBytes(decoder, bytes("\x1b[200~a"), events);
  EXPECT_FALSE(hasPending(decoder));  // a paste waits for its end without a timeout
  flushPending(decoder, events);
  feedBytes(decoder, bytes("\x1b[A\x1b[201~\x1b[A"), events);
  EXPECT_EQ(view(events), (std::vector<Key>{chr(30, 'a'), fn(72)}));
}

// The setting is looked at for each key, not fixed when the decoder is made. The same arrow gives
// fn(72) before the change and e0(72) after it, and the keypad's own code 57419 gives Up without
// the prefix.
TEST(TerminalInput, KeypadSettingCanChangeBetweenReads) {
  TerminalInputDecoder decoder;
  std::vector<KeyEvent> events;
  feedBytes(decoder, bytes("\x1b[A"), events);
  decoder.keypadDistinguished = true;
  feedBytes(decoder, bytes("\x1b[A\x1b[57419u"), events);
  EXPECT_EQ(view(events), (std::vector<Key>{fn(72), e0(72), fn(72)}));
}

// One terminal reply, reduced to its kind and two numbers so that replies of different kinds fit
// in one table; firstValue and secondValue pick the same two numbers out of a decoded reply.
struct ReplyRow {
  const char* name;
  std::string input;
  TerminalReplyKind kind;
  int first;   // mode, flags, class or row
  int second;  // setting, -, first feature or column
};

// A number left out counts as 0, as in the keyboard flags without digits and the cursor style
// without one. The position reports share their final R with F3: row 1, column 40 is a report
// here, while ESC [ 1 ; 5 R is Ctrl+F3. With the ? marker there is no such clash, and column 5 is
// fine.
const std::vector<ReplyRow> kReplyRows = {
    {"SyncOutputReset", "\x1b[?2026;2$y", TerminalReplyKind::ModeReport, 2026, 2},
    {"SyncOutputUnknown", "\x1b[?2026;0$y", TerminalReplyKind::ModeReport, 2026, 0},
    {"KeyboardFlags", "\x1b[?5u", TerminalReplyKind::KeyboardFlags, 5, 0},
    {"KeyboardFlagsZero", "\x1b[?u", TerminalReplyKind::KeyboardFlags, 0, 0},
    {"PrimaryAttributes", "\x1b[?62;22c", TerminalReplyKind::DeviceAttributes, 62, 22},
    {"LongPrimaryAttributes", "\x1b[?65;1;2;6;9;15;16;17;18;21;22;28;29c",
     TerminalReplyKind::DeviceAttributes, 65, 1},
    {"CursorPosition", "\x1b[12;40R", TerminalReplyKind::CursorPosition, 12, 40},
    {"CursorPositionRowOneFarRight", "\x1b[1;40R", TerminalReplyKind::CursorPosition, 1, 40},
    {"DecCursorPosition", "\x1b[?1;5;1R", TerminalReplyKind::CursorPosition, 1, 5},
    {"CursorStyleSteadyBar", "\x1bP1$r6 q\x1b\\", TerminalReplyKind::CursorStyle, 6, 0},
    {"CursorStyleDefault", "\x1bP1$r q\x1b\\", TerminalReplyKind::CursorStyle, 0, 0},
    {"CursorStyleInvalidRequest", "\x1bP0$r\x1b\\", TerminalReplyKind::CursorStyle,
     kCursorStyleUnknown, 0},
};

// The number to hold against ReplyRow::first. Each kind reads only the field that belongs to it.
int firstValue(const TerminalReply& reply) {
  switch (reply.kind) {
    case TerminalReplyKind::ModeReport:
      return reply.mode;
    case TerminalReplyKind::KeyboardFlags:
      return reply.keyboardFlags;
    case TerminalReplyKind::DeviceAttributes:
      // Guards the index: an attribute reply without values gives -1, which matches no attribute
      // row of the table, and the test fails instead of reading past the end.
      return reply.attributes.empty() ? -1 : reply.attributes[0];
    case TerminalReplyKind::CursorPosition:
      return reply.row;
    case TerminalReplyKind::CursorStyle:
      return reply.cursorStyle;
  }
  // The switch has no default, so compilers that check enum switches can warn when a reply kind is
  // added but not handled; this line is for a value outside the enumerators.
  return -1;
}

// The counterpart for ReplyRow::second. Kinds that carry a single number give 0, which is what
// their rows hold.
int secondValue(const TerminalReply& reply) {
  switch (reply.kind) {
    case TerminalReplyKind::ModeReport:
      return reply.setting;
    case TerminalReplyKind::KeyboardFlags:
      return 0;
    case TerminalReplyKind::DeviceAttributes:
      return reply.attributes.size() < 2 ? -1 : reply.attributes[1];
    case TerminalReplyKind::CursorPosition:
      return reply.column;
    case TerminalReplyKind::CursorStyle:
      return 0;
  }
  return -1;
}

void PrintTo(const ReplyRow& row, std::ostream* os) {
  *os << row.name;
}

class TerminalReplyTable : public ::testing::TestWithParam<ReplyRow> {};

// The reply stands between two typed letters, which shows both that it makes no key and that it
// swallows neither neighbour. Every cut is tried, those inside the reply as well as those beside
// the letters.
TEST_P(TerminalReplyTable, IsAReplyAndNeverAKey) {
  const ReplyRow& row = GetParam();
  std::string input = "a" + row.input + "b";
  for (std::size_t cut = 0; cut <= input.size(); ++cut) {
    // New for each cut, so that the count below is that of one run.
    std::vector<TerminalReply> replies;
    std::string_view text = input;
    EXPECT_EQ(decodePieces({text.substr(0, cut), text.substr(cut)}, false, &replies),
              (std::vector<Key>{chr(30, 'a'), chr(48, 'b')}))
        << "split after byte " << cut;
    // ASSERT, because the lines after it read replies[0], which does not exist if the reply was
    // missed.
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].kind, row.kind);
    EXPECT_EQ(firstValue(replies[0]), row.first);
    EXPECT_EQ(secondValue(replies[0]), row.second);
  }
}

INSTANTIATE_TEST_SUITE_P(Replies, TerminalReplyTable, ::testing::ValuesIn(kReplyRows),
                         [](const auto& info) { return std::string(info.param.name); });

// Control strings that are not a DECSCUSR report are no reply, and no key.
TEST(TerminalReply, OnlyTheCursorStyleReportIsAControlStringReply) {
  // Near misses of the accepted form, 1$r, at most a short number, then a space and q: the ending
  // is missing, it answers for another setting, the value is a letter or has three digits, or the
  // start differs. The empty body is tried too.
  for (std::string_view body :
       {"1$r2", "1$r0;1m", "1$rx q", "1$r123 q", "2$r2 q", ">|xterm(390)", "", "$q q"}) {
    EXPECT_FALSE(recogniseControlString(body)) << body;
    std::vector<TerminalReply> replies;
    const std::string input = "\x1bP" + std::string(body) + "\x1b\\";
    EXPECT_TRUE(decodePieces({input}, false, &replies).empty()) << body;
    EXPECT_TRUE(replies.empty()) << body;
  }
}

// The table compares only the first two attributes; this checks all thirteen and their order.
TEST(TerminalReply, LongAttributeListIsKeptWhole) {
  std::vector<TerminalReply> replies;
  decodePieces({"\x1b[?65;1;2;6;9;15;16;17;18;21;22;28;29c"}, false, &replies);
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].attributes,
            (std::vector<int>{65, 1, 2, 6, 9, 15, 16, 17, 18, 21, 22, 28, 29}));
}

// In a mode report, setting 1 means set and 2 reset, so the terminal knows the mode and can switch
// it. 0 means not recognised and 4 permanently reset, and neither counts as support. A report
// about another mode, or a reply of another kind, must give false whatever its number is.
TEST(TerminalReply, SynchronizedOutputIsSupportedWhenTheModeIsKnown) {
  struct Case {
    std::string input;
    bool supported;
  };
  const Case cases[] = {{"\x1b[?2026;1$y", true},  {"\x1b[?2026;2$y", true},
                        {"\x1b[?2026;0$y", false}, {"\x1b[?2026;4$y", false},
                        {"\x1b[?2027;1$y", false}, {"\x1b[?1u", false}};
  for (const Case& c : cases) {
    std::vector<TerminalReply> replies;
    decodePieces({c.input}, false, &replies);
    ASSERT_EQ(replies.size(), 1u) << c.input;
    EXPECT_EQ(reportsSynchronizedOutput(replies[0]), c.supported) << c.input;
  }
}

// These bytes could also report the cursor at row 1, column 5. They are read as Ctrl+F3, scan code
// 61 with queue code 96, two above the 94 of Ctrl+F1.
TEST(TerminalReply, ModifiedF3IsAKeyNotAReportOfRowOne) {
  std::vector<TerminalReply> replies;
  EXPECT_EQ(decodePieces({"\x1b[1;5R"}, false, &replies), std::vector<Key>{fn(61, 96)});
  EXPECT_TRUE(replies.empty());
}

// A paste drops the escape sequences inside it as keys, but a reply may arrive at any moment and
// must still be passed on.
TEST(TerminalReply, RepliesArriveDuringAPaste) {
  std::vector<TerminalReply> replies;
  EXPECT_EQ(decodePieces({"\x1b[200~a\x1b[?1u\x1b[201~"}, false, &replies),
            std::vector<Key>{chr(30, 'a')});
  EXPECT_EQ(replies.size(), 1u);
}

// Calls feedBytes without a vector for replies, as the keyboard tests do: the replies are
// recognised and dropped, not turned into typed characters.
TEST(TerminalReply, CallerThatAskedNothingGetsNoKeysFromReplies) {
  TerminalInputDecoder decoder;
  std::vector<KeyEvent> events;
  feedBytes(decoder, bytes("\x1b[?2026;2$y\x1b[?62c\x1b[?0u"), events);
  EXPECT_TRUE(events.empty());
}

// Every key the decoder can make: a PC make code, the prefix only on the
// cursor block, and a key-queue code only on keys without a character.
void expectPlausible(const KeyEvent& key) {
  // 88 is F12, the highest make code in the tables. A failed ASSERT leaves only this helper, so
  // the caller's loop goes on to the next key.
  ASSERT_LE(key.scanCode, 88) << "no PC key has this make code";
  // A key with a character may have scan code 0, as characters from outside the US layout do, so
  // the lower bound is checked only further down, for keys that have nothing but their codes to
  // identify them.
  if (key.hasCharacter) {
    EXPECT_EQ(key.keyCode, 0);
    EXPECT_FALSE(key.extendedPrefix);
    return;
  }
  EXPECT_EQ(key.character, 0);
  EXPECT_GE(key.scanCode, 1);
  EXPECT_LE(key.keyCode, 166);
  // The one key with queue code 0 is Ctrl+Pause, expected as fn(70, 0) in kRows.
  if (key.keyCode == 0) {
    EXPECT_EQ(key.scanCode, 70) << "only Ctrl-Break queues 0, 0";
  }
  if (key.extendedPrefix) {
    // 71 to 83 is the number pad's range of make codes. Without 74, 76 and 78, its minus, middle
    // key and plus, ten remain: Home, Up, Page Up, Left, Right, End, Down, Page Down, Insert and
    // Delete, which the cursor block has as well.
    bool cursorBlock = (key.scanCode >= 71 && key.scanCode <= 83 && key.scanCode != 74 &&
                        key.scanCode != 76 && key.scanCode != 78);
    EXPECT_TRUE(cursorBlock) << int{key.scanCode};
  }
}

// Bytes that make up terminal input, weighted so that sequences start often.
std::string randomStream(std::mt19937& random, std::size_t length) {
  // Repeating a character is what gives it weight: ESC and [ stand here three times each, so they
  // are picked three times as often as a letter.
  const std::string_view common = "\x1b\x1b\x1b[[[OO0123456789;;;::~u$^@?<>ABCDHFPQRSZac \r\x7f";
  std::string stream;
  std::uniform_int_distribution<int> choice(0, 9);
  std::uniform_int_distribution<std::size_t> pick(0, common.size() - 1);
  std::uniform_int_distribution<int> anyByte(0, 255);
  for (std::size_t i = 0; i < length; ++i) {
    int c = choice(random);
    // Seven draws in ten take a byte from the string above. The rest take any value from 0 to 255,
    // which brings in NUL, stray control codes and broken UTF-8.
    stream.push_back(c < 7 ? common[pick(random)] : static_cast<char>(anyByte(random)));
  }
  return stream;
}

TEST(TerminalInput, RandomBytesGiveOnlyPlausibleKeysAndTheSameKeysInAnyPieces) {
  for (bool keypadDistinguished : {false, true}) {
    // A fixed seed repeats the same run each time, so a failure can be reproduced with the same
    // standard library; the distributions may draw differently in another one. Adding the setting
    // gives each of the two rounds its own stream.
    std::mt19937 random(20261220u + keypadDistinguished);
    const std::string stream = randomStream(random, 200'000);
    std::vector<std::size_t> timeouts;  // positions at which the escape timeout passes
    std::uniform_int_distribution<int> percent(0, 99);
    for (std::size_t i = 0; i < stream.size(); ++i) {
      // One position in a hundred, so about 2,000 timeouts in the 200,000 bytes. Each falls before
      // the byte at its position.
      if (percent(random) == 0) timeouts.push_back(i);
    }
    // A last timeout at the end makes the loop below feed the remaining bytes and settle both
    // decoders before they are compared.
    timeouts.push_back(stream.size());

    // Once byte by byte, once in random pieces between the same timeouts.
    std::vector<KeyEvent> single, pieces;
    std::vector<TerminalReply> singleReplies, piecesReplies;
    TerminalInputDecoder a, b;
    // Both decoders need the same setting, or the arrows would differ in their prefix.
    a.keypadDistinguished = b.keypadDistinguished = keypadDistinguished;
    std::uniform_int_distribution<std::size_t> pieceLength(1, 17);
    std::string_view text = stream;
    std::size_t start = 0;
    for (std::size_t end : timeouts) {
      for (std::size_t i = start; i < end; ++i) {
        feedBytes(a, bytes(text.substr(i, 1)), single, singleReplies);
      }
      for (std::size_t i = start; i < end;) {
        // Shortened so that no piece crosses a timeout: if 10 is drawn with 4 bytes left, 4 are
        // fed. A longer piece would give this decoder bytes before a flush that the other one gets
        // after it, and the keys could rightly differ.
        std::size_t n = std::min(pieceLength(random), end - i);
        feedBytes(b, bytes(text.substr(i, n)), pieces, piecesReplies);
        i += n;
      }
      // Both are flushed at the same point of the stream, since a timeout does change the result:
      // ESC and then a letter is one key without it and two with it.
      flushPending(a, single);
      flushPending(b, pieces);
      ASSERT_FALSE(hasPending(a));
      start = end;
    }
    EXPECT_EQ(view(single), view(pieces));
    // Only the number of replies is compared, not what they contain.
    EXPECT_EQ(singleReplies.size(), piecesReplies.size());
    // Keeps the comparison from passing emptily: two decoders that dropped nearly everything would
    // agree as well. The bound asks for more than one key per 20 bytes.
    EXPECT_GT(single.size(), 10'000u) << "the stream should exercise the decoder";
    for (const KeyEvent& key : single)
      expectPlausible(key);

    // Whatever state the noise left, the decoder recovers: end any paste, type.
    std::vector<KeyEvent> after;
    // The flush has cleared any partial sequence but not an open paste, in which later sequences
    // would be dropped. The end marker closes it, and does nothing if no paste is open, so x must
    // come out alone in both cases.
    feedBytes(a, bytes("\x1b[201~x"), after);
    EXPECT_EQ(view(after), std::vector<Key>{chr(45, 'x')});
  }
}

}  // namespace
}  // namespace vorpax
