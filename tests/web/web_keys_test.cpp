/*
 * Checks how browser key events, built here as WebKey values, turn into PC key events and which of
 * them the page keeps from the browser. Each row of a table sends its keys in order through one
 * fresh WebKeyMapper, because an Alt code typed on the keypad builds up across calls, and
 * everything that comes out is compared as one flat list. The same rows run a second time against
 * pageTakesKey. Two tests outside the table cover what a row cannot express: a call to
 * forgetHeldKeys in the middle of a sequence, and keys left to the browser.
 */
#include "web/web_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorpax {
namespace {

// The modifiers and locks a KeyboardEvent reports, as bits.
enum Held : unsigned {
  // Each value is a bit of its own, so rows join them with |: kNum | kShift is 32 + 1 = 33, and
  // webKey takes the two apart again.
  kShift = 1,
  kCtrl = 2,
  kAlt = 4,
  kAltGr = 8,
  kMeta = 16,
  kNum = 32,
  kCaps = 64,
};

// Nothing is derived from the character or the code, so a row must state both sides: 'A' without
// kShift or kCaps would be a capital letter with neither flag set.
WebKey webKey(WebKeyType type, const char* code, char32_t character, unsigned held) {
  WebKey key;
  key.type = type;
  key.code = code;
  key.character = character;
  key.shift = (held & kShift) != 0;
  key.ctrl = (held & kCtrl) != 0;
  key.alt = (held & kAlt) != 0;
  key.altGraph = (held & kAltGr) != 0;
  key.meta = (held & kMeta) != 0;
  key.numLock = (held & kNum) != 0;
  key.capsLock = (held & kCaps) != 0;
  return key;
}
// The defaults describe a bare press of a key that types nothing, so down("Enter") carries
// character 0 and no modifiers.
WebKey down(const char* code, char32_t character = 0, unsigned held = 0) {
  return webKey(WebKeyType::Down, code, character, held);
}
// A keyup has character 0. In the Alt code rows held is the state after the release: up("AltLeft")
// no longer has kAlt, and up("AltLeft", kShift) leaves Shift down.
WebKey up(const char* code, unsigned held = 0) {
  return webKey(WebKeyType::Up, code, 0, held);
}

// The prefix is set on the finished event. It is what tells the keypad's Enter, ch(28, 13, true),
// from the main one, ch(28, 13).
KeyEvent ch(std::uint8_t scan, std::uint8_t character, bool extended = false) {
  KeyEvent event = characterKey(scan, character);
  event.extendedPrefix = extended;
  return event;
}
// The code need not equal the scan code: F1 alone is fn(59, 59), but with Shift it is fn(59, 84).
KeyEvent fn(std::uint8_t scan, std::uint8_t code, bool extended = false) {
  return functionKey(scan, code, extended);
}

// std::to_string writes the flags and bytes as numbers; a std::uint8_t streamed directly would
// print as a raw character. hasCharacter stands beside character, so a failure tells "no
// character" from character 0.
std::string describe(const KeyEvent& key) {
  return "scan " + std::to_string(key.scanCode) + " ext " + std::to_string(key.extendedPrefix) +
         " char " + std::to_string(key.hasCharacter) + "/" + std::to_string(key.character) +
         " code " + std::to_string(key.keyCode);
}

// The mapper comes from the caller so that its state outlives the call: a test can map half an Alt
// code, do something else and go on with the same mapper. A key may give no event at all, so the
// result does not say which key an event came from.
std::vector<KeyEvent> mapAll(WebKeyMapper& mapper, const std::vector<WebKey>& keys) {
  std::vector<KeyEvent> events;
  for (const WebKey& key : keys) {
    for (const KeyEvent& event : mapWebKey(mapper, key))
      events.push_back(event);
  }
  return events;
}

// The sizes are asserted first because a failed ASSERT_EQ returns from this function, which keeps
// the loop from reading past the shorter list. It does not end the calling test.
void expectEvents(const std::vector<KeyEvent>& got, const std::vector<KeyEvent>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    // A mismatch here does not stop the loop, so one run reports every event that differs.
    EXPECT_TRUE(got[i] == want[i])
        << "event " << i << ": " << describe(got[i]) << "; wanted " << describe(want[i]);
  }
}

// One row of the table. The name becomes part of the test's name, so it must be unique and made of
// characters GoogleTest accepts there. The events are those of all keys together, so an empty list
// demands that not one of the keys gives anything.
struct WebKeyCase {
  const char* name;
  std::vector<WebKey> keys;
  std::vector<KeyEvent> events;
};

// The fixture holds no state. Each test makes its own mapper, so a half-typed Alt code in one row
// cannot leak into the next.
class WebKeys : public ::testing::TestWithParam<WebKeyCase> {};

// Where the window has the same case, the events are the window's.
TEST_P(WebKeys, BecomeThePcEventsOfAPress) {
  const WebKeyCase& c = GetParam();
  WebKeyMapper mapper;
  expectEvents(mapAll(mapper, c.keys), c.events);
}

// The page keeps from the browser every keydown that reaches the program.
TEST_P(WebKeys, ThePageTakesEveryKeyThatGivesEvents) {
  WebKeyMapper mapper;
  for (const WebKey& key : GetParam().keys) {
    // The type is tested first, so keyups never reach the mapper here and no Alt code is
    // completed. A keydown that gives no event is passed over without a claim, since this test
    // only binds the keys that do give one.
    if (key.type == WebKeyType::Down && !mapWebKey(mapper, key).empty()) {
      EXPECT_TRUE(pageTakesKey(key)) << key.code;
    }
  }
}

// Some results follow by arithmetic. In AltKeypadCode the digits build 1, then 12, then 123, and
// the keyup of Alt sends the number as a character with scan code 0; the repeated keydown of
// AltLeft in between must not clear it. In AltKeypadCodeWrapsAt256 the digits make 301, and 301 -
// 256 = 45. In CtrlLetter, C is the third letter, hence character 3. The Cyrillic row gives the
// same event, because with Ctrl the code's place counts and not the character. The lambda at the
// end names each instance after its row.
INSTANTIATE_TEST_SUITE_P(
    Table, WebKeys,
    ::testing::Values(
        // Characters: typed on the player's layout, with the US key that types them.
        WebKeyCase{"Letter", {down("KeyA", 'a')}, {ch(30, 'a')}},
        WebKeyCase{"ShiftedLetter", {down("KeyA", 'A', kShift)}, {ch(30, 'A')}},
        WebKeyCase{"CapsLockLetters",
                   {down("KeyA", 'A', kCaps), down("KeyA", 'a', kCaps | kShift)},
                   {ch(30, 'A'), ch(30, 'a')}},
        WebKeyCase{"LayoutLetterOnAnotherKey", {down("KeyQ", 'a')}, {ch(30, 'a')}},
        WebKeyCase{
            "DigitAndSlash", {down("Digit1", '1'), down("Slash", '/')}, {ch(2, '1'), ch(53, '/')}},
        WebKeyCase{"Space", {down("Space", ' ')}, {ch(57, ' ')}},
        WebKeyCase{"CodePageCharacters",
                   {down("Digit2", U'\u00E9'), down("BracketLeft", U'\u00FC')},
                   {ch(0, 130), ch(0, 129)}},
        WebKeyCase{"CharacterOutsideTheCodePage", {down("KeyE", U'\u20AC', kAltGr)}, {}},
        WebKeyCase{
            "DeadKeyThenLetter", {down("BracketLeft"), down("KeyE", U'\u00EA')}, {ch(0, 136)}},
        WebKeyCase{
            "RepeatIsAPress", {down("KeyA", 'a'), down("KeyA", 'a')}, {ch(30, 'a'), ch(30, 'a')}},
        WebKeyCase{"CharacterOfAnUnknownCode", {down("IntlBackslash", '<')}, {ch(51, '<')}},
        // AltGr types the layout's character, also where the browser sets Ctrl and Alt with it.
        WebKeyCase{"AltGrTypesTheLayoutsCharacter",
                   {down("KeyQ", '@', kAltGr), down("KeyQ", '@', kAltGr | kCtrl | kAlt)},
                   {ch(3, '@'), ch(3, '@')}},
        // Keys with a character of their own.
        WebKeyCase{"Enter", {down("Enter")}, {ch(28, 13)}},
        WebKeyCase{"CtrlEnter", {down("Enter", 0, kCtrl)}, {ch(28, 10)}},
        WebKeyCase{"KeypadEnter", {down("NumpadEnter", 0, kNum)}, {ch(28, 13, true)}},
        WebKeyCase{"Escape", {down("Escape")}, {ch(1, 27)}},
        WebKeyCase{"AltEscape", {down("Escape", 0, kAlt)}, {fn(1, 1)}},
        WebKeyCase{"Backspace", {down("Backspace")}, {ch(14, 8)}},
        WebKeyCase{"CtrlBackspace", {down("Backspace", 0, kCtrl)}, {ch(14, 127)}},
        WebKeyCase{"Tab", {down("Tab")}, {ch(15, 9)}},
        WebKeyCase{"ShiftTab", {down("Tab", 0, kShift)}, {fn(15, 15)}},
        WebKeyCase{"KeypadOperators",
                   {down("NumpadSubtract", '-', kNum), down("NumpadAdd", '+'),
                    down("NumpadMultiply", '*'), down("NumpadDivide", '/')},
                   {ch(74, '-'), ch(78, '+'), ch(55, '*'), ch(53, '/', true)}},
        // Ctrl and the left Alt with the US key at the code's place.
        WebKeyCase{"CtrlLetter", {down("KeyC", 'c', kCtrl)}, {ch(46, 3)}},
        WebKeyCase{"CtrlLetterOfAnotherAlphabet", {down("KeyC", U'\u0441', kCtrl)}, {ch(46, 3)}},
        WebKeyCase{"CtrlTakesTheUsKeyOfThePlace", {down("KeyQ", 'a', kCtrl)}, {ch(16, 17)}},
        WebKeyCase{"CtrlTwoIsNul", {down("Digit2", '@', kCtrl | kShift)}, {fn(3, 3)}},
        WebKeyCase{"CtrlPunctuation",
                   {down("Minus", '-', kCtrl), down("BracketLeft", '[', kCtrl),
                    down("Backslash", '\\', kCtrl), down("Space", ' ', kCtrl)},
                   {ch(12, 31), ch(26, 27), ch(43, 28), ch(57, ' ')}},
        WebKeyCase{"AltLetters",
                   {down("KeyA", 'a', kAlt), down("KeyX", 'x', kAlt)},
                   {fn(30, 30), fn(45, 45)}},
        WebKeyCase{"AltDigitAndMinus",
                   {down("Digit1", '1', kAlt), down("Minus", '-', kAlt)},
                   {fn(2, 120), fn(12, 130)}},
        WebKeyCase{"CtrlWithoutPcMeaning", {down("Period", '.', kCtrl)}, {}},
        WebKeyCase{"CtrlAtAPlaceWithoutUsKey", {down("IntlBackslash", '<', kCtrl)}, {}},
        // Function keys with Shift, Ctrl and Alt.
        WebKeyCase{"F1s",
                   {down("F1"), down("F1", 0, kShift), down("F1", 0, kCtrl), down("F1", 0, kAlt)},
                   {fn(59, 59), fn(59, 84), fn(59, 94), fn(59, 104)}},
        WebKeyCase{
            "F10F11F12",
            {down("F10"), down("F11"), down("F12"), down("F11", 0, kShift), down("F12", 0, kAlt)},
            {fn(68, 68), fn(87, 133), fn(88, 134), fn(87, 135), fn(88, 140)}},
        WebKeyCase{"AltGrFunctionKeyIsAlt", {down("F1", 0, kAltGr | kCtrl | kAlt)}, {fn(59, 104)}},
        // The separate block: arrows as the keypad's, the rest with the prefix.
        WebKeyCase{"BlockArrowsSteer",
                   {down("ArrowUp"), down("ArrowDown"), down("ArrowLeft"), down("ArrowRight")},
                   {fn(72, 72), fn(80, 80), fn(75, 75), fn(77, 77)}},
        WebKeyCase{"BlockArrowsWithNumLock",
                   {down("ArrowUp", 0, kNum), down("ArrowRight", 0, kNum)},
                   {fn(72, 72), fn(77, 77)}},
        WebKeyCase{"BlockArrowsWithCtrl",
                   {down("ArrowLeft", 0, kCtrl), down("ArrowRight", 0, kCtrl)},
                   {fn(75, 115), fn(77, 116)}},
        WebKeyCase{"BlockKeysWithPrefix",
                   {down("Home"), down("End"), down("PageUp"), down("PageDown"), down("Insert"),
                    down("Delete"), down("End", 0, kCtrl)},
                   {fn(71, 71, true), fn(79, 79, true), fn(73, 73, true), fn(81, 81, true),
                    fn(82, 82, true), fn(83, 83, true), fn(79, 117, true)}},
        // The keypad with and without NumLock.
        WebKeyCase{"KeypadWithoutNumLock",
                   {down("Numpad8"), down("Numpad2"), down("Numpad5"), down("Numpad0"),
                    down("NumpadDecimal"), down("Numpad7")},
                   {fn(72, 72), fn(80, 80), fn(76, 76), fn(82, 82), fn(83, 83), fn(71, 71)}},
        WebKeyCase{"KeypadWithNumLock",
                   {down("Numpad8", '8', kNum), down("Numpad0", '0', kNum),
                    down("NumpadDecimal", '.', kNum), down("NumpadDecimal", ',', kNum)},
                   {ch(72, '8'), ch(82, '0'), ch(83, '.'), ch(83, '.')}},
        WebKeyCase{"KeypadTypesWhatTheBrowserSaysItTypes",
                   {down("Numpad8", '8'), down("Numpad2", 0, kNum)},
                   {ch(72, '8'), fn(80, 80)}},
        WebKeyCase{"ShiftInvertsNumLock",
                   {down("Numpad8", 0, kNum | kShift), down("Numpad2", '2', kShift)},
                   {fn(72, 72), ch(80, '2')}},
        WebKeyCase{"CtrlKeypad", {down("Numpad4", '4', kNum | kCtrl)}, {fn(75, 115)}},
        // Alt with keypad digits types the code when Alt is let go.
        WebKeyCase{"AltKeypadCode",
                   {down("AltLeft", 0, kAlt), down("Numpad1", '1', kAlt | kNum),
                    up("Numpad1", kAlt | kNum), down("AltLeft", 0, kAlt), down("Numpad2", 0, kAlt),
                    down("Numpad3", 0, kAlt), up("AltLeft")},
                   {ch(0, 123)}},
        WebKeyCase{"AltKeypadCodeWrapsAt256",
                   {down("Numpad3", 0, kAlt), down("Numpad0", 0, kAlt), down("Numpad1", 0, kAlt),
                    up("AltRight")},
                   {ch(0, 45)}},
        WebKeyCase{"AltGrKeypadCode",
                   {down("Numpad6", 0, kAltGr), down("Numpad5", 0, kAltGr), up("AltRight")},
                   {ch(0, 65)}},
        WebKeyCase{"AltAloneTypesNothing", {down("AltLeft", 0, kAlt), up("AltLeft")}, {}},
        WebKeyCase{"AnotherKeyEndsTheCode",
                   {down("Numpad1", 0, kAlt), down("F1", 0, kAlt), up("AltLeft")},
                   {fn(59, 104)}},
        WebKeyCase{"ModifierKeysDoNotEndTheCode",
                   {down("Numpad1", 0, kAlt), down("ShiftLeft", 0, kAlt | kShift),
                    down("Numpad2", 0, kAlt | kShift), up("AltLeft", kShift)},
                   {ch(0, 12)}},
        // Ctrl-Break, and Pause alone.
        WebKeyCase{"CtrlBreak", {down("Pause", 0, kCtrl), down("Pause")}, {fn(70, 0)}},
        // Nothing: keys held with Meta, modifiers alone, keys without a meaning, keyups.
        WebKeyCase{"MetaKeysGiveNothing",
                   {down("KeyR", 'r', kMeta), down("F5", 0, kMeta), down("ArrowLeft", 0, kMeta),
                    down("Tab", 0, kMeta)},
                   {}},
        WebKeyCase{
            "ModifiersAlone",
            {down("ShiftLeft", 0, kShift), down("ControlRight", 0, kCtrl), down("AltLeft", 0, kAlt),
             down("AltRight", 0, kAltGr), down("MetaLeft", 0, kMeta), down("CapsLock", 0, kCaps),
             down("NumLock", 0, kNum), down("ShiftLeft", 0, kShift), down("KeyB", 'B', kShift)},
            {ch(48, 'B')}},
        WebKeyCase{"UnknownCodesWithoutCharacter",
                   {down("ContextMenu"), down("F13"), down("PrintScreen"), down("")},
                   {}},
        WebKeyCase{
            "KeyupsGiveNothing", {up("KeyA"), up("F1"), up("Enter"), up("AltLeft", kAlt)}, {}}),
    [](const ::testing::TestParamInfo<WebKeyCase>& info) { return std::string(info.param.name); });

// Without forgetHeldKeys the keyup would type character 65. The same mapper is then used again on
// purpose: digits left over from before would make 6566, which wraps to 166 instead of 66. The
// parametrised tests run under the name Table/WebKeys, so this plain TEST can share the suite's
// name.
TEST(WebKeys, LosingTheFocusDropsAHalfTypedAltCode) {
  WebKeyMapper mapper;
  mapAll(mapper, {down("Numpad6", 0, kAlt), down("Numpad5", 0, kAlt)});
  forgetHeldKeys(mapper);
  expectEvents(mapAll(mapper, {up("AltLeft")}), {});
  // The next code starts afresh.
  expectEvents(mapAll(mapper, {down("Numpad6", 0, kAlt), down("Numpad6", 0, kAlt), up("AltLeft")}),
               {ch(0, 66)});
}

// pageTakesKey gets no mapper, so its answer rests on the key alone and not on whether it gives
// events: ShiftLeft and ContextMenu are taken although they give none.
TEST(WebKeys, ThePageLeavesTheBrowserOnlyKeysHeldWithMeta) {
  // The braced list is an initializer_list whose array lives as long as the loop, so the
  // references into it stay valid.
  for (const WebKey& key :
       {down("F1"), down("F5"), down("Tab"), down("Backspace"), down("ArrowDown"),
        down("KeyR", 'r', kCtrl), down("ShiftLeft", 0, kShift), down("ContextMenu")}) {
    EXPECT_TRUE(pageTakesKey(key)) << key.code;
  }
  // Meta decides even when Alt is held with it, and also for the Meta key itself, whose own
  // keydown already reports the flag.
  for (const WebKey& key :
       {down("KeyR", 'r', kMeta), down("Tab", 0, kMeta | kAlt), down("MetaLeft", 0, kMeta)}) {
    EXPECT_FALSE(pageTakesKey(key)) << key.code;
  }
}

}  // namespace
}  // namespace vorpax
