/*
 * Turns a pad's button and axis events into key presses, keeping what is held in a GamepadMapper
 * that the caller passes to each call. mapGamepadEvent updates that state and, for directions and
 * the trigger, compares it with the state before, so that only the change to pressed types a key.
 * A direction pressed this way also sets the repeat, which gamepadRepeats gives out as time passes
 * and nextGamepadRepeat lets the caller wait for.
 */
#include "window/gamepad_keys.h"

#include <tuple>

#include "pc/frontend_keys.h"
#include "pc/pc_keys.h"

namespace vorpax {
namespace {

// The dereference needs separateKeyEvent to have an event for the key without modifiers; the keys
// asked for here are Up, Down and F1.
KeyEvent namedKey(NamedKey key) {
  return *separateKeyEvent(key, KeyModifiers{});
}

KeyEvent ownKey(OwnCharacterKey key) {
  return *ownCharacterKeyEvent(key, KeyModifiers{});
}

KeyEvent spaceKey() {
  return *asciiKey(U' ');
}

std::optional<KeyEvent> buttonKey(Uint8 button) {
  switch (button) {
    case SDL_CONTROLLER_BUTTON_A:
      return namedKey(NamedKey::F1);
    case SDL_CONTROLLER_BUTTON_B:
      return ownKey(OwnCharacterKey::Escape);
    case SDL_CONTROLLER_BUTTON_START:
      return ownKey(OwnCharacterKey::Enter);
    default:
      return std::nullopt;
  }
}

bool upHeld(const GamepadMapper& mapper) {
  return mapper.dpadUp || mapper.stickUp;
}
bool downHeld(const GamepadMapper& mapper) {
  return mapper.dpadDown || mapper.stickDown;
}

// A stick or trigger's state after a motion to `value` (towards the pressed side).
bool axisState(bool was, int value) {
  // Between the two thresholds the old state stands: 10000 is too little to press (over 16384) but
  // keeps a pressed stick pressed (8192 or more).
  return was ? value >= kAxisReleased : value > kAxisPressed;
}

// The directions after a change: a direction that went down is pressed (and
// repeats); one let go stops its repeat.
void directionsChanged(GamepadMapper& mapper, bool wasUp, bool wasDown, GamepadTime now,
                       GamepadInput& input) {
  const KeyEvent up = namedKey(NamedKey::Up);
  const KeyEvent down = namedKey(NamedKey::Down);
  // With D-pad and stick both up, letting go of one keeps the repeat going.
  if (mapper.repeating == up && !upHeld(mapper)) mapper.repeating.reset();
  if (mapper.repeating == down && !downHeld(mapper)) mapper.repeating.reset();
  for (const auto& [was, now_, key] :
       {std::tuple{wasUp, upHeld(mapper), up}, std::tuple{wasDown, downHeld(mapper), down}}) {
    if (was || !now_) continue;
    input.pressed = true;
    input.keys.push_back(key);
    mapper.repeating = key;
    mapper.nextRepeat = now + kGamepadRepeatDelay;
  }
}

}  // namespace

GamepadInput mapGamepadEvent(GamepadMapper& mapper, const SDL_Event& event, ProgramWait wait,
                             GamepadTime now) {
  GamepadInput input;
  // Taken before the flags change, since directionsChanged finds a press by comparing the two.
  const bool wasUp = upHeld(mapper);
  const bool wasDown = downHeld(mapper);
  switch (event.type) {
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
      const bool down = event.type == SDL_CONTROLLERBUTTONDOWN;
      const Uint8 button = event.cbutton.button;
      if (button == SDL_CONTROLLER_BUTTON_DPAD_UP || button == SDL_CONTROLLER_BUTTON_DPAD_DOWN) {
        (button == SDL_CONTROLLER_BUTTON_DPAD_UP ? mapper.dpadUp : mapper.dpadDown) = down;
        // The flag is set but directionsChanged is passed over, so the space starts no repeat, and
        // a direction still held after the wait types no arrow until it is pressed again.
        if (down && wait == ProgramWait::Key) {
          input.pressed = true;
          input.keys.push_back(spaceKey());
          return input;
        }
        directionsChanged(mapper, wasUp, wasDown, now, input);
        return input;
      }
      if (!down) return input;
      // Set even for a button that has no key, which then gives a press with an empty key list.
      input.pressed = true;
      if (wait == ProgramWait::Key) {
        input.keys.push_back(spaceKey());
      } else if (std::optional<KeyEvent> key = buttonKey(button)) {
        input.keys.push_back(*key);
      }
      return input;
    }
    case SDL_CONTROLLERAXISMOTION: {
      const int value = event.caxis.value;
      if (event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY) {
        // Up is negative on this axis, hence the sign; as an int even -32768 is negated without
        // overflow.
        mapper.stickUp = axisState(mapper.stickUp, -value);
        mapper.stickDown = axisState(mapper.stickDown, value);
        directionsChanged(mapper, wasUp, wasDown, now, input);
      } else if (event.caxis.axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT) {
        const bool was = mapper.trigger;
        mapper.trigger = axisState(was, value);
        if (!was && mapper.trigger) {
          input.pressed = true;
          input.keys.push_back(wait == ProgramWait::Key ? spaceKey() : namedKey(NamedKey::F1));
        }
      }
      return input;
    }
    default:
      return input;
  }
}

std::vector<KeyEvent> gamepadRepeats(GamepadMapper& mapper, GamepadTime now) {
  if (!mapper.repeating || mapper.nextRepeat > now) return {};
  // One repeat at a time: a loop woken late goes on from now, as a keyboard's
  // repeat does, rather than typing the ones it missed at once.
  mapper.nextRepeat += kGamepadRepeatInterval;
  // Due at 1000 ms and called at 1020, the next repeat keeps its beat at 1050; called at 1200,
  // 1050 has passed too, so it moves to 1250.
  if (mapper.nextRepeat <= now) mapper.nextRepeat = now + kGamepadRepeatInterval;
  return {*mapper.repeating};
}

std::optional<GamepadTime> nextGamepadRepeat(const GamepadMapper& mapper) {
  if (!mapper.repeating) return std::nullopt;
  return mapper.nextRepeat;
}

void releaseGamepad(GamepadMapper& mapper) {
  mapper = GamepadMapper{};
}

}  // namespace vorpax
