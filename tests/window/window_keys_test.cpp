/*
 * Checks how SDL keyboard and text events become PC key events or actions of the window itself.
 * SDL reports a typed character twice, as a key going down and then as text, and the cases pin
 * down which of the two yields the action, so that one press gives one event. The builders make
 * the SDL events and the expected actions, and each case runs through a KeyMapper of its own,
 * which carries state from one event to the next. A second table, for codes typed on the keypad
 * with Alt held, is written in words that typed() turns into events while it keeps track of
 * modifiers and locks.
 */
#include "window/window_keys.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace vorpax {
namespace {

// The scancode is the key's physical place and sym is what the player's layout puts there; they
// are separate arguments so that a case can make them disagree, as with 'a' on the Q key. The
// modifiers go in as given: nothing here checks that a matching modifier key went down before.
SDL_Event keyEvent(Uint32 type, SDL_Scancode scancode, SDL_Keycode sym, Uint16 mod, bool repeat) {
  SDL_Event event{};
  event.type = type;
  event.key.type = type;
  event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  event.key.repeat = repeat ? 1 : 0;
  event.key.keysym.scancode = scancode;
  event.key.keysym.sym = sym;
  event.key.keysym.mod = mod;
  return event;
}
// A sym of 0 is SDL's unknown key. Cases leave it out where the scancode alone is meant to decide,
// as for function keys, arrows and the keypad.
SDL_Event down(SDL_Scancode scancode, SDL_Keycode sym = 0, Uint16 mod = 0) {
  return keyEvent(SDL_KEYDOWN, scancode, sym, mod, false);
}
// SDL reports a held key as further SDL_KEYDOWN events with the repeat flag set, so the event type
// alone does not tell a repeat from a first press.
SDL_Event repeated(SDL_Scancode scancode, SDL_Keycode sym = 0, Uint16 mod = 0) {
  return keyEvent(SDL_KEYDOWN, scancode, sym, mod, true);
}
SDL_Event up(SDL_Scancode scancode, SDL_Keycode sym = 0, Uint16 mod = 0) {
  return keyEvent(SDL_KEYUP, scancode, sym, mod, false);
}
SDL_Event text(const char* utf8) {
  SDL_Event event{};
  event.type = SDL_TEXTINPUT;
  event.text.type = SDL_TEXTINPUT;
  // The copy stops one byte short of the buffer and the event starts zeroed, so the text stays
  // terminated whatever its length. Longer text would be cut, perhaps in the middle of a UTF-8
  // character; the cases here use one or two characters.
  std::strncpy(event.text.text, utf8, sizeof event.text.text - 1);
  return event;
}

KeyAction key(KeyEvent event) {
  return KeyAction{KeyActionKind::Key, event};
}
// A scan of 0 stands for a character expected without a key of its own, such as one from a dead
// key or an Alt code. The extended flag is set afterwards because characterKey is not given it;
// the keypad's Enter and slash need it to differ from the main keys with the same scan code.
KeyAction ch(std::uint8_t scan, std::uint8_t character, bool extended = false) {
  KeyEvent event = characterKey(scan, character);
  event.extendedPrefix = extended;
  return key(event);
}
// The scan code and the key code are separate because modifiers change the second and leave the
// first: F1 is 59 and 59 alone, but 59 and 84 with Shift.
KeyAction fn(std::uint8_t scan, std::uint8_t code, bool extended = false) {
  return key(functionKey(scan, code, extended));
}
// The window's actions type nothing, so their key stays empty.
const KeyAction kScreenshot{KeyActionKind::Screenshot, {}};
const KeyAction kFullscreen{KeyActionKind::ToggleFullscreen, {}};
const KeyAction kPause{KeyActionKind::Pause, {}};
const KeyAction kShowKeys{KeyActionKind::ShowKeys, {}};
const KeyAction kQuieter{KeyActionKind::Quieter, {}};
const KeyAction kLouder{KeyActionKind::Louder, {}};
const KeyAction kMute{KeyActionKind::Mute, {}};
const KeyAction kNextScaleMode{KeyActionKind::NextScaleMode, {}};

constexpr Uint16 kNum = KMOD_NUM;
constexpr Uint16 kShift = KMOD_LSHIFT;
constexpr Uint16 kCtrl = KMOD_LCTRL;
constexpr Uint16 kAlt = KMOD_LALT;
// The right Alt is kept apart from the left because they treat text differently: a character typed
// with AltGr goes through, while the left Alt with a letter gives that key's Alt code and drops
// the text. Alt+Enter accepts both.
constexpr Uint16 kAltGr = KMOD_RALT;

// The events stand in the order SDL sends them, with text after the key that caused it. An empty
// actions list means that the whole sequence must come to nothing.
struct KeyCase {
  const char* name;
  std::vector<SDL_Event> events;
  std::vector<KeyAction> actions;
};

class SdlKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(SdlKeys, BecomeOnePcEventAPress) {
  const KeyCase& c = GetParam();
  // The mapper has to live through the whole case: text to be dropped, dead keys and the digits of
  // an Alt code make sense only across several events. A new one for each case keeps a half-typed
  // code from leaking into the next.
  KeyMapper mapper;
  std::vector<KeyAction> actions;
  for (const SDL_Event& event : c.events) {
    // One event may give no action or several: the text "ab" gives two. The lists are joined, so a
    // case checks the total and its order but not which event gave which action.
    for (const KeyAction& action : mapKeyEvent(mapper, event))
      actions.push_back(action);
  }
  // This has to be an ASSERT, which leaves the test at once. With a mere EXPECT the loop below
  // could read past the end of the shorter expected list.
  ASSERT_EQ(actions.size(), c.actions.size());
  for (std::size_t i = 0; i < actions.size(); ++i) {
    const KeyEvent& got = actions[i].key;
    const KeyEvent& want = c.actions[i].key;
    // The message spells out the fields of both sides, since a bare comparison would not show
    // which one differs. The int{} makes the small codes print as numbers; a one-byte value would
    // be streamed as a character.
    EXPECT_TRUE(actions[i] == c.actions[i])
        << "action " << i << ": kind " << static_cast<int>(actions[i].kind) << " scan "
        << int{got.scanCode} << " ext " << got.extendedPrefix << " char " << got.hasCharacter << "/"
        << int{got.character} << " code " << int{got.keyCode} << "; wanted kind "
        << static_cast<int>(c.actions[i].kind) << " scan " << int{want.scanCode} << " ext "
        << want.extendedPrefix << " char " << want.hasCharacter << "/" << int{want.character}
        << " code " << int{want.keyCode};
  }
}

// Some values worked out. The layout's 'a' on the Q key gives scan 30, the US A key, and '@' gives
// 3, the US 2 key that types it with Shift. An é has no US key, so its scan is 0 and its character
// 130, its place in code page 437. Ctrl with a letter gives the letter's number in the alphabet: C
// is 3, A is 1. Alt with 3, 0, 1 makes 301, which wraps to 301 - 256 = 45. With NumLock on,
// Shift+8 on the keypad is Up; with it off, Shift+2 types '2'.
INSTANTIATE_TEST_SUITE_P(
    Table, SdlKeys,
    ::testing::Values(
        // Characters: the text on the player's layout, the US key that types it.
        KeyCase{"Letter", {down(SDL_SCANCODE_A, 'a'), text("a")}, {ch(30, 'a')}},
        KeyCase{"ShiftedLetter", {down(SDL_SCANCODE_A, 'a', kShift), text("A")}, {ch(30, 'A')}},
        KeyCase{"LayoutLetterOnAnotherKey", {down(SDL_SCANCODE_Q, 'a'), text("a")}, {ch(30, 'a')}},
        KeyCase{"DigitAndSlash",
                {down(SDL_SCANCODE_1, '1'), text("1"), down(SDL_SCANCODE_SLASH, '/'), text("/")},
                {ch(2, '1'), ch(53, '/')}},
        KeyCase{"Space", {down(SDL_SCANCODE_SPACE, ' '), text(" ")}, {ch(57, ' ')}},
        KeyCase{"CodePageCharacter",
                {down(SDL_SCANCODE_2, 0x40000000), text("\xC3\xA9")},
                {ch(0, 130)}},
        KeyCase{"CharacterOutsideTheCodePage",
                {down(SDL_SCANCODE_E, 'e', kAltGr), text("\xE2\x82\xAC")},
                {}},
        KeyCase{"DeadKeyThenLetter",
                {down(SDL_SCANCODE_LEFTBRACKET, '^'), down(SDL_SCANCODE_E, 'e'), text("\xC3\xAA")},
                {ch(0, 136)}},
        KeyCase{"RepeatIsAPress",
                {down(SDL_SCANCODE_A, 'a'), text("a"), repeated(SDL_SCANCODE_A, 'a'), text("a")},
                {ch(30, 'a'), ch(30, 'a')}},
        KeyCase{"TextOfTwoCharacters", {text("ab")}, {ch(30, 'a'), ch(48, 'b')}},
        KeyCase{"AltGrTypesTheLayoutsCharacter",
                {down(SDL_SCANCODE_Q, 'q', kAltGr), text("@")},
                {ch(3, '@')}},
        // Keys with a character of their own, and their text dropped.
        KeyCase{"Enter", {down(SDL_SCANCODE_RETURN, '\r'), text("\r")}, {ch(28, 13)}},
        KeyCase{"CtrlEnter", {down(SDL_SCANCODE_RETURN, '\r', kCtrl)}, {ch(28, 10)}},
        KeyCase{"KeypadEnter", {down(SDL_SCANCODE_KP_ENTER)}, {ch(28, 13, true)}},
        KeyCase{"Escape", {down(SDL_SCANCODE_ESCAPE, 27)}, {ch(1, 27)}},
        KeyCase{"AltEscape", {down(SDL_SCANCODE_ESCAPE, 27, kAlt)}, {fn(1, 1)}},
        KeyCase{"Backspace", {down(SDL_SCANCODE_BACKSPACE, 8)}, {ch(14, 8)}},
        KeyCase{"CtrlBackspace", {down(SDL_SCANCODE_BACKSPACE, 8, kCtrl)}, {ch(14, 127)}},
        KeyCase{"Tab", {down(SDL_SCANCODE_TAB, 9), text("\t")}, {ch(15, 9)}},
        KeyCase{"ShiftTab", {down(SDL_SCANCODE_TAB, 9, kShift)}, {fn(15, 15)}},
        KeyCase{
            "KeypadOperators",
            {down(SDL_SCANCODE_KP_MINUS, 0, kNum), text("-"), down(SDL_SCANCODE_KP_PLUS), text("+"),
             down(SDL_SCANCODE_KP_MULTIPLY), text("*"), down(SDL_SCANCODE_KP_DIVIDE), text("/")},
            {ch(74, '-'), ch(78, '+'), ch(55, '*'), ch(53, '/', true)}},
        // Ctrl and the left Alt with the layout's key.
        KeyCase{"CtrlLetter", {down(SDL_SCANCODE_C, 'c', kCtrl), text("c")}, {ch(46, 3)}},
        KeyCase{"CtrlLetterOfTheLayout", {down(SDL_SCANCODE_Q, 'a', kCtrl)}, {ch(30, 1)}},
        KeyCase{"CtrlTwoIsNul", {down(SDL_SCANCODE_2, '2', kCtrl | kShift)}, {fn(3, 3)}},
        KeyCase{"AltLetterTextDropped", {down(SDL_SCANCODE_X, 'x', kAlt), text("x")}, {fn(45, 45)}},
        KeyCase{"AltDigit", {down(SDL_SCANCODE_1, '1', kAlt), text("1")}, {fn(2, 120)}},
        KeyCase{"CtrlWithoutPcMeaning", {down(SDL_SCANCODE_PERIOD, '.', kCtrl), text(".")}, {}},
        // Function keys with Shift, Ctrl and Alt.
        KeyCase{"F1s",
                {down(SDL_SCANCODE_F1), down(SDL_SCANCODE_F1, 0, kShift),
                 down(SDL_SCANCODE_F1, 0, kCtrl), down(SDL_SCANCODE_F1, 0, kAlt)},
                {fn(59, 59), fn(59, 84), fn(59, 94), fn(59, 104)}},
        KeyCase{"F10F11F12",
                {down(SDL_SCANCODE_F10), down(SDL_SCANCODE_F12), down(SDL_SCANCODE_F11, 0, kShift),
                 down(SDL_SCANCODE_F12, 0, kAlt)},
                {fn(68, 68), fn(88, 134), fn(87, 135), fn(88, 140)}},
        // The separate block: arrows as the keypad's, the rest with the prefix.
        KeyCase{"BlockArrowsSteer",
                {down(SDL_SCANCODE_UP), down(SDL_SCANCODE_DOWN), down(SDL_SCANCODE_LEFT),
                 down(SDL_SCANCODE_RIGHT)},
                {fn(72, 72), fn(80, 80), fn(75, 75), fn(77, 77)}},
        KeyCase{"BlockArrowsWithCtrl",
                {down(SDL_SCANCODE_LEFT, 0, kCtrl), down(SDL_SCANCODE_RIGHT, 0, kCtrl)},
                {fn(75, 115), fn(77, 116)}},
        KeyCase{"BlockKeysWithPrefix",
                {down(SDL_SCANCODE_HOME), down(SDL_SCANCODE_END), down(SDL_SCANCODE_PAGEUP),
                 down(SDL_SCANCODE_PAGEDOWN), down(SDL_SCANCODE_INSERT), down(SDL_SCANCODE_DELETE),
                 down(SDL_SCANCODE_END, 0, kCtrl)},
                {fn(71, 71, true), fn(79, 79, true), fn(73, 73, true), fn(81, 81, true),
                 fn(82, 82, true), fn(83, 83, true), fn(79, 117, true)}},
        // The keypad with and without NumLock.
        KeyCase{"KeypadWithoutNumLock",
                {down(SDL_SCANCODE_KP_8), down(SDL_SCANCODE_KP_2), down(SDL_SCANCODE_KP_5),
                 down(SDL_SCANCODE_KP_0), down(SDL_SCANCODE_KP_PERIOD), down(SDL_SCANCODE_KP_7)},
                {fn(72, 72), fn(80, 80), fn(76, 76), fn(82, 82), fn(83, 83), fn(71, 71)}},
        KeyCase{"KeypadWithNumLock",
                {down(SDL_SCANCODE_KP_8, 0, kNum), text("8"), down(SDL_SCANCODE_KP_0, 0, kNum),
                 text("0"), down(SDL_SCANCODE_KP_PERIOD, 0, kNum), text(".")},
                {ch(72, '8'), ch(82, '0'), ch(83, '.')}},
        KeyCase{"ShiftInvertsNumLock",
                {down(SDL_SCANCODE_KP_8, 0, kNum | kShift), down(SDL_SCANCODE_KP_2, 0, kShift),
                 text("2")},
                {fn(72, 72), ch(80, '2')}},
        KeyCase{"CtrlKeypad", {down(SDL_SCANCODE_KP_4, 0, kNum | kCtrl)}, {fn(75, 115)}},
        // Alt with keypad digits types the code when Alt is let go.
        KeyCase{"AltKeypadCode",
                {down(SDL_SCANCODE_LALT), down(SDL_SCANCODE_KP_6, 0, kAlt | kNum), text("6"),
                 up(SDL_SCANCODE_KP_6, 0, kAlt | kNum), down(SDL_SCANCODE_KP_5, 0, kAlt),
                 up(SDL_SCANCODE_LALT)},
                {ch(0, 65)}},
        KeyCase{"AltKeypadCodeWrapsAt256",
                {down(SDL_SCANCODE_KP_3, 0, kAlt), down(SDL_SCANCODE_KP_0, 0, kAlt),
                 down(SDL_SCANCODE_KP_1, 0, kAlt), up(SDL_SCANCODE_RALT)},
                {ch(0, 45)}},
        KeyCase{"AltAloneTypesNothing", {down(SDL_SCANCODE_LALT), up(SDL_SCANCODE_LALT)}, {}},
        KeyCase{"AnotherKeyEndsTheCode",
                {down(SDL_SCANCODE_KP_1, 0, kAlt), down(SDL_SCANCODE_F1, 0, kAlt),
                 up(SDL_SCANCODE_LALT)},
                {fn(59, 104)}},
        // Ctrl-Break; Pause alone is the window's.
        KeyCase{"CtrlBreak",
                {down(SDL_SCANCODE_PAUSE, 0, kCtrl), down(SDL_SCANCODE_PAUSE, 0, KMOD_RCTRL)},
                {fn(70, 0), fn(70, 0)}},
        // Modifiers alone type nothing, and do not eat the next key's text.
        KeyCase{
            "ModifiersAlone",
            {down(SDL_SCANCODE_LCTRL, 0, kCtrl), up(SDL_SCANCODE_LCTRL),
             down(SDL_SCANCODE_LSHIFT, 0, kShift), down(SDL_SCANCODE_B, 'b', kShift), text("B")},
            {ch(48, 'B')}},
        KeyCase{"TextOfAnEarlierKeyIsNotDroppedTwice",
                {down(SDL_SCANCODE_F1), down(SDL_SCANCODE_A, 'a'), text("a")},
                {fn(59, 59), ch(30, 'a')}},
        // The window's own keys.
        KeyCase{"Screenshots",
                {down(SDL_SCANCODE_PRINTSCREEN), down(SDL_SCANCODE_F12, 0, kCtrl),
                 down(SDL_SCANCODE_PRINTSCREEN, 0, kShift)},
                {kScreenshot, kScreenshot, kScreenshot}},
        KeyCase{"PauseHolds",
                {down(SDL_SCANCODE_PAUSE), down(SDL_SCANCODE_PAUSE, 0, kShift),
                 down(SDL_SCANCODE_PAUSE, 0, kAlt)},
                {kPause, kPause, kPause}},
        // F11 alone shows the window's keys; with Shift or Alt it is the program's.
        KeyCase{"F11ShowsTheWindowsKeys",
                {down(SDL_SCANCODE_F11), down(SDL_SCANCODE_F11, 0, kShift),
                 down(SDL_SCANCODE_F11, 0, kAlt)},
                {kShowKeys, fn(87, 135), fn(87, 139)}},
        KeyCase{
            "VolumeKeys",
            {down(SDL_SCANCODE_F9, 0, kCtrl), down(SDL_SCANCODE_F10, 0, KMOD_RCTRL),
             down(SDL_SCANCODE_F8, 0, kCtrl | kShift), down(SDL_SCANCODE_VOLUMEDOWN),
             down(SDL_SCANCODE_VOLUMEUP), down(SDL_SCANCODE_MUTE), down(SDL_SCANCODE_AUDIOMUTE)},
            {kQuieter, kLouder, kMute, kQuieter, kLouder, kMute, kMute}},
        // Without Ctrl, or with Alt too, F8 to F10 stay the program's.
        KeyCase{"FunctionKeysBesideTheVolumeKeys",
                {down(SDL_SCANCODE_F9), down(SDL_SCANCODE_F10, 0, kShift),
                 down(SDL_SCANCODE_F8, 0, kCtrl | kAlt), down(SDL_SCANCODE_F7, 0, kCtrl)},
                {fn(67, 67), fn(68, 93), fn(66, 111), fn(65, 100)}},
        // The text SDL sends after a window's key is not the program's either.
        KeyCase{"TextAfterAWindowsKeyIsDropped",
                {down(SDL_SCANCODE_F11), text("x"), down(SDL_SCANCODE_A, 'a'), text("a")},
                {kShowKeys, ch(30, 'a')}},
        KeyCase{"CtrlF11GoesOnToTheNextScaleMode",
                {down(SDL_SCANCODE_F11, 0, kCtrl), down(SDL_SCANCODE_F11, 0, KMOD_RCTRL)},
                {kNextScaleMode, kNextScaleMode}},
        KeyCase{"AltEnterTogglesFullscreen",
                {down(SDL_SCANCODE_RETURN, '\r', kAlt), down(SDL_SCANCODE_KP_ENTER, 0, kAltGr)},
                {kFullscreen, kFullscreen}}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

// Keys typed as words, the held modifiers and the locks followed as they
// change: "Alt" presses the left Alt and "/Alt" lets it go, as "Shift",
// "RShift", "Ctrl" and "Gui" do theirs; "Shift*" is a held Shift's repeat;
// "Caps" and "Num" press and let go a lock (NumLock starts on); a digit presses
// and lets go that keypad key, with the text SDL sends when it types a digit.
std::vector<SDL_Event> typed(const std::string& words) {
  struct Named {
    const char* word;
    SDL_Scancode scancode;
    Uint16 mod;
  };
  // Modifiers that last from their word until the same word with a slash. The names are matched
  // whole, so "Shift" does not also catch "RShift".
  const Named held[] = {{"Alt", SDL_SCANCODE_LALT, KMOD_LALT},
                        {"Shift", SDL_SCANCODE_LSHIFT, KMOD_LSHIFT},
                        {"RShift", SDL_SCANCODE_RSHIFT, KMOD_RSHIFT},
                        {"Ctrl", SDL_SCANCODE_LCTRL, KMOD_LCTRL},
                        {"Gui", SDL_SCANCODE_LGUI, KMOD_LGUI}};
  const Named locks[] = {{"Caps", SDL_SCANCODE_CAPSLOCK, KMOD_CAPS},
                         {"Num", SDL_SCANCODE_NUMLOCKCLEAR, KMOD_NUM}};
  std::vector<SDL_Event> events;
  // The modifier state as SDL would report it, carried from word to word and copied into the
  // events made.
  Uint16 mod = KMOD_NUM;
  std::istringstream in(words);
  std::string word;
  while (in >> word) {
    // Set by whichever branch understands the word, so that a misspelt one fails the test instead
    // of quietly typing nothing.
    bool known = false;
    for (const Named& key : held) {
      if (word == key.word || word == key.word + std::string("*")) {
        // The bit is set before the event is made, so a modifier's own press already carries it.
        // For a starred word the bit is normally set already, and the OR leaves it as it is.
        mod = static_cast<Uint16>(mod | key.mod);
        events.push_back(word.back() == '*' ? repeated(key.scancode, 0, mod)
                                            : down(key.scancode, 0, mod));
        known = true;
      } else if (word == "/" + std::string(key.word)) {
        // Cleared before the event is made, so the release of Alt no longer reports Alt as held.
        // The mapper therefore has to recognise the end of a code by the key let go and not by the
        // modifiers.
        mod = static_cast<Uint16>(mod & ~key.mod);
        events.push_back(up(key.scancode, 0, mod));
        known = true;
      }
    }
    for (const Named& lock : locks) {
      if (word != lock.word) continue;
      // A lock flips on the press and keeps its new state after the key is let go, hence the XOR
      // and the same mod in both events. "Num" as the first word thus turns NumLock off.
      mod = static_cast<Uint16>(mod ^ lock.mod);
      events.push_back(down(lock.scancode, 0, mod));
      events.push_back(up(lock.scancode, 0, mod));
      known = true;
    }
    // The cast matters because isdigit is undefined for a negative char.
    if (word.size() == 1 && std::isdigit(static_cast<unsigned char>(word[0]))) {
      // SDL numbers the keypad 1 to 9 and then 0, so 0 cannot be reached by counting up from 1.
      // For '3' the sum is KP_1 + 2, which is KP_3.
      const SDL_Scancode scancode =
          word[0] == '0' ? SDL_SCANCODE_KP_0
                         : static_cast<SDL_Scancode>(SDL_SCANCODE_KP_1 + (word[0] - '1'));
      events.push_back(down(scancode, 0, mod));
      // Shift inverts NumLock, so a digit is typed when exactly one of them is on. Both masks are
      // reduced to true or false first, as their bits differ. In "Alt 1 Shift 2" the 1 comes with
      // text and the 2 without.
      const bool digits = ((mod & KMOD_NUM) != 0) != ((mod & KMOD_SHIFT) != 0);
      // The text goes between press and release, where SDL sends it. During an Alt code it must
      // not come out as a character of its own.
      if (digits) events.push_back(text(word.c_str()));
      events.push_back(up(scancode, 0, mod));
      known = true;
    }
    EXPECT_TRUE(known) << "no key is called " << word;
  }
  return events;
}

struct AltCodeCase {
  const char* name;
  const char* keys;
  std::vector<KeyAction> actions;
};

// A fixture of its own, because a parameterised GoogleTest suite has one parameter type and this
// table's rows are strings of words instead of event lists.
class SdlAltCodes : public ::testing::TestWithParam<AltCodeCase> {};

// Only Alt's release ends a code typed on the keypad: Shift pressed, held or
// let go meanwhile (and the other modifiers and the locks) leave its digits.
// (Any other key still drops them: AnotherKeyEndsTheCode.)
TEST_P(SdlAltCodes, EndOnlyWhenAltIsLetGo) {
  const AltCodeCase& c = GetParam();
  KeyMapper mapper;
  std::vector<KeyAction> actions;
  for (const SDL_Event& event : typed(c.keys)) {
    for (const KeyAction& action : mapKeyEvent(mapper, event))
      actions.push_back(action);
  }
  // The words are printed with the failure, so the sequence can be read without looking the case
  // up in the table.
  ASSERT_EQ(actions.size(), c.actions.size()) << c.keys;
  for (std::size_t i = 0; i < actions.size(); ++i) {
    EXPECT_TRUE(actions[i] == c.actions[i])
        << c.keys << ": action " << i << " code " << int{actions[i].key.keyCode} << " char "
        << int{actions[i].key.character} << "; wanted code " << int{c.actions[i].key.keyCode}
        << " char " << int{c.actions[i].key.character};
  }
}

// The digits add up in decimal: 1, then 12, then 123. In "Alt 1 Shift 8" the result must be 18; an
// 8 left alone, with the 1 lost at the Shift, would be a Backspace. With NumLock turned off first,
// 6 arrives without text and the shifted 5 with it, and both still count towards 65. "Shift Alt
// ... /Alt /Shift" holds Shift around the whole code, so the character has to come while Shift is
// still down.
INSTANTIATE_TEST_SUITE_P(
    Table, SdlAltCodes,
    ::testing::Values(
        AltCodeCase{"ShiftPressedBetweenDigits", "Alt 1 Shift 2 3 /Shift /Alt", {ch(0, 123)}},
        AltCodeCase{"ShiftPressedAndLetGoBetweenDigits",
                    "Alt 1 Shift /Shift 2 RShift /RShift 3 /Alt",
                    {ch(0, 123)}},
        AltCodeCase{"ShiftAfterTheLastDigit", "Alt 1 2 3 Shift /Shift /Alt", {ch(0, 123)}},
        AltCodeCase{
            "AHeldShiftRepeating", "Shift Alt 1 Shift* 2 Shift* 3 /Alt /Shift", {ch(0, 123)}},
        AltCodeCase{"ShiftBeforeAnEightTypesNoBackspace", "Alt 1 Shift 8 /Shift /Alt", {ch(0, 18)}},
        AltCodeCase{"ShiftWithNumLockOff", "Num Alt 6 Shift 5 /Shift /Alt", {ch(0, 65)}},
        AltCodeCase{"CtrlBetweenDigits", "Alt 1 Ctrl 2 /Ctrl 3 /Alt", {ch(0, 123)}},
        AltCodeCase{"TheSystemsKeyBetweenDigits", "Alt 1 Gui /Gui 2 3 /Alt", {ch(0, 123)}},
        AltCodeCase{"LocksBetweenDigits", "Alt 1 Caps 2 Num 3 /Alt", {ch(0, 123)}}),
    [](const ::testing::TestParamInfo<AltCodeCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vorpax
