/*
 * Checks how SDL controller events become the key events a PC program reads. Small builders make
 * the SDL events, and a table sends each case's events through one GamepadMapper and compares the
 * joined keys with the expected list. The mapper remembers what is held between calls, so the
 * order of events within a case matters. Two further tests cover the repeat of a held direction
 * and pass the time in as an argument, so no test has to wait.
 */
#include "window/gamepad_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/pc_keys.h"

namespace vorpax {
namespace {

using namespace std::chrono_literals;

// SDL_Event is a union whose members begin with the same type field, so event.type and
// cbutton.type share storage. The braces zero the rest, the controller's id and the timestamp
// included.
SDL_Event button(SDL_GameControllerButton which, bool down) {
  SDL_Event event{};
  event.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
  event.cbutton.type = event.type;
  event.cbutton.button = static_cast<Uint8>(which);
  event.cbutton.state = down ? SDL_PRESSED : SDL_RELEASED;
  return event;
}
SDL_Event press(SDL_GameControllerButton which) {
  return button(which, true);
}
SDL_Event release(SDL_GameControllerButton which) {
  return button(which, false);
}
// SDL's axes run from -32768 to 32767, with the stick's Y negative when pushed up and a trigger at
// rest at 0. A value beyond that range would not survive the cast.
SDL_Event axis(SDL_GameControllerAxis which, int value) {
  SDL_Event event{};
  event.type = SDL_CONTROLLERAXISMOTION;
  event.caxis.type = event.type;
  event.caxis.axis = static_cast<Uint8>(which);
  event.caxis.value = static_cast<Sint16>(value);
  return event;
}

const KeyEvent kUp = functionKey(72);
const KeyEvent kDown = functionKey(80);
const KeyEvent kF1 = functionKey(59);
const KeyEvent kEnter = characterKey(28, 13);
const KeyEvent kEscape = characterKey(1, 27);
const KeyEvent kSpace = characterKey(57, ' ');

// The wait holds for the whole case, and an empty keys list means that nothing may be typed.
// GoogleTest puts name into the test's name, so it must be unique in the table and made of
// letters, digits or underscores.
struct PadCase {
  const char* name;
  ProgramWait wait;
  std::vector<SDL_Event> events;
  std::vector<KeyEvent> keys;
};

class PadKeys : public ::testing::TestWithParam<PadCase> {};

TEST_P(PadKeys, BecomeThePcsKeys) {
  const PadCase& c = GetParam();
  GamepadMapper mapper;
  // The time stands still and gamepadRepeats is not called, so the keys collected here come from
  // the events and not from a direction held too long.
  const GamepadTime now{};
  std::vector<KeyEvent> keys;
  for (const SDL_Event& event : c.events) {
    const GamepadInput input = mapGamepadEvent(mapper, event, c.wait, now);
    keys.insert(keys.end(), input.keys.begin(), input.keys.end());
  }
  EXPECT_EQ(keys, c.keys);
}

// The stick case in numbers: -16000 is short of half travel (16384), -20000 types Up, and -9000 is
// still beyond a quarter (8192), so the second -20000 adds nothing. -8000 lets go, -17000 types Up
// again, and 32767 crosses straight over to Down. On the right trigger 12000 likewise keeps F1
// held, so 30000 is no new press; 0 and then 20000 make the second F1.
INSTANTIATE_TEST_SUITE_P(
    Table, PadKeys,
    ::testing::Values(
        PadCase{"Buttons",
                ProgramWait::Line,
                {press(SDL_CONTROLLER_BUTTON_A), release(SDL_CONTROLLER_BUTTON_A),
                 press(SDL_CONTROLLER_BUTTON_START), press(SDL_CONTROLLER_BUTTON_B),
                 release(SDL_CONTROLLER_BUTTON_B)},
                {kF1, kEnter, kEscape}},
        // X, Y, the shoulders, Back and Guide type nothing outside a wait for a key.
        PadCase{"OtherButtonsTypeNothing",
                ProgramWait::Line,
                {press(SDL_CONTROLLER_BUTTON_X), press(SDL_CONTROLLER_BUTTON_Y),
                 press(SDL_CONTROLLER_BUTTON_LEFTSHOULDER), press(SDL_CONTROLLER_BUTTON_BACK),
                 press(SDL_CONTROLLER_BUTTON_GUIDE), press(SDL_CONTROLLER_BUTTON_DPAD_LEFT)},
                {}},
        PadCase{"DpadIsUpAndDown",
                ProgramWait::Line,
                {press(SDL_CONTROLLER_BUTTON_DPAD_UP), release(SDL_CONTROLLER_BUTTON_DPAD_UP),
                 press(SDL_CONTROLLER_BUTTON_DPAD_DOWN), release(SDL_CONTROLLER_BUTTON_DPAD_DOWN)},
                {kUp, kDown}},
        // The stick presses past half its travel and lets go below a quarter:
        // a hand resting between the two presses nothing more.
        PadCase{"StickPressesPastHalfway",
                ProgramWait::Line,
                {axis(SDL_CONTROLLER_AXIS_LEFTY, -16000), axis(SDL_CONTROLLER_AXIS_LEFTY, -20000),
                 axis(SDL_CONTROLLER_AXIS_LEFTY, -9000), axis(SDL_CONTROLLER_AXIS_LEFTY, -20000),
                 axis(SDL_CONTROLLER_AXIS_LEFTY, -8000), axis(SDL_CONTROLLER_AXIS_LEFTY, -17000),
                 axis(SDL_CONTROLLER_AXIS_LEFTY, 32767), axis(SDL_CONTROLLER_AXIS_LEFTY, 0),
                 axis(SDL_CONTROLLER_AXIS_LEFTX, 32767)},
                {kUp, kUp, kDown}},
        // The stick held up while the D-pad presses up again is one held Up.
        PadCase{"StickAndDpadAreOneDirection",
                ProgramWait::Line,
                {axis(SDL_CONTROLLER_AXIS_LEFTY, -32768), press(SDL_CONTROLLER_BUTTON_DPAD_UP),
                 axis(SDL_CONTROLLER_AXIS_LEFTY, 0), release(SDL_CONTROLLER_BUTTON_DPAD_UP),
                 press(SDL_CONTROLLER_BUTTON_DPAD_UP)},
                {kUp, kUp}},
        PadCase{"RightTriggerIsF1",
                ProgramWait::Line,
                {axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767),
                 axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 12000),
                 axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 30000),
                 axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0),
                 axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 20000),
                 axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767)},
                {kF1, kF1}},
        // Where the program waits for a key, any button goes on as a space.
        PadCase{"AnyButtonAtAWaitForAKeyIsASpace",
                ProgramWait::Key,
                {press(SDL_CONTROLLER_BUTTON_A), press(SDL_CONTROLLER_BUTTON_X),
                 press(SDL_CONTROLLER_BUTTON_DPAD_DOWN), release(SDL_CONTROLLER_BUTTON_DPAD_DOWN),
                 press(SDL_CONTROLLER_BUTTON_START), axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767)},
                {kSpace, kSpace, kSpace, kSpace, kSpace}},
        PadCase{"BeforeAnyWaitTheButtonsAreTheirKeys",
                ProgramWait::None,
                {press(SDL_CONTROLLER_BUTTON_A), press(SDL_CONTROLLER_BUTTON_X)},
                {kF1}}),
    [](const ::testing::TestParamInfo<PadCase>& info) { return std::string(info.param.name); });

// A held direction repeats as a held key: after the delay, then at each
// interval, one at a time however late the loop looks; let go, it stops.
TEST(PadRepeat, AHeldDirectionRepeatsUntilLetGo) {
  GamepadMapper mapper;
  const GamepadTime start{};
  EXPECT_FALSE(nextGamepadRepeat(mapper));
  const GamepadInput pressed =
      mapGamepadEvent(mapper, press(SDL_CONTROLLER_BUTTON_DPAD_DOWN), ProgramWait::Line, start);
  EXPECT_TRUE(pressed.pressed);
  EXPECT_EQ(pressed.keys, std::vector<KeyEvent>{kDown});
  EXPECT_EQ(nextGamepadRepeat(mapper), start + kGamepadRepeatDelay);
  EXPECT_TRUE(gamepadRepeats(mapper, start + kGamepadRepeatDelay - 1ms).empty());
  // The repeat is due exactly on the delay. This call also moves the due time on, so the check of
  // the next time has to follow it.
  EXPECT_EQ(gamepadRepeats(mapper, start + kGamepadRepeatDelay), std::vector<KeyEvent>{kDown});
  EXPECT_EQ(nextGamepadRepeat(mapper), start + kGamepadRepeatDelay + kGamepadRepeatInterval);
  // Looked at a second late: one repeat, the next an interval from then.
  const GamepadTime late = start + kGamepadRepeatDelay + 1s;
  EXPECT_EQ(gamepadRepeats(mapper, late), std::vector<KeyEvent>{kDown});
  EXPECT_EQ(nextGamepadRepeat(mapper), late + kGamepadRepeatInterval);
  // Up pressed meanwhile repeats instead; Down let go changes nothing.
  mapGamepadEvent(mapper, axis(SDL_CONTROLLER_AXIS_LEFTY, -32768), ProgramWait::Line, late);
  // Both directions are down at this point. Up came later and must go on repeating when Down is
  // let go.
  mapGamepadEvent(mapper, release(SDL_CONTROLLER_BUTTON_DPAD_DOWN), ProgramWait::Line, late);
  // Up was pressed at late, so it waits a full delay of its own and does not inherit Down's next
  // due time.
  EXPECT_EQ(gamepadRepeats(mapper, late + kGamepadRepeatDelay), std::vector<KeyEvent>{kUp});
  const GamepadInput letGo =
      mapGamepadEvent(mapper, axis(SDL_CONTROLLER_AXIS_LEFTY, 0), ProgramWait::Line, late);
  EXPECT_FALSE(letGo.pressed);
  EXPECT_FALSE(nextGamepadRepeat(mapper));
  EXPECT_TRUE(gamepadRepeats(mapper, late + 1h).empty());
}

TEST(PadRepeat, APadGoneLeavesNothingHeld) {
  GamepadMapper mapper;
  mapGamepadEvent(mapper, press(SDL_CONTROLLER_BUTTON_DPAD_UP), ProgramWait::Line, {});
  // The mapper gets no release event for the D-pad here, so this call has to clear the held
  // direction itself.
  releaseGamepad(mapper);
  EXPECT_FALSE(nextGamepadRepeat(mapper));
  // Pressed again after, it is a new press.
  const GamepadInput again =
      mapGamepadEvent(mapper, press(SDL_CONTROLLER_BUTTON_DPAD_UP), ProgramWait::Line, {});
  // Were Up still counted as held, this press would type nothing, as when the stick and the D-pad
  // both point up.
  EXPECT_EQ(again.keys, std::vector<KeyEvent>{kUp});
}

}  // namespace
}  // namespace vorpax
