#pragma once
// A gamepad's buttons and stick (SDL's GameController events) as the PC's
// keys. The program's keys on a pad:
//
// - The D-pad and the left stick's up and down are the Up and Down keys,
//   held: a press repeats as a held key does, after kGamepadRepeatDelay
//   every kGamepadRepeatInterval, until let go (the last one pressed repeats).
// - A and the right trigger are F1, Start is Enter, B is Escape.
// - While the program waits for a key (pollKey or waitKey, as the screens
//   that wait for any key or the space bar do), every button and the trigger
//   type a space, so that any of them goes on.
//
// Names, numbers and the answers to the questions still need a keyboard.

#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/key_event.h"

namespace vorpax {

using GamepadTime = std::chrono::steady_clock::time_point;

inline constexpr std::chrono::milliseconds kGamepadRepeatDelay{500};
inline constexpr std::chrono::milliseconds kGamepadRepeatInterval{50};
// A stick or trigger counts as pressed beyond half its travel, and as let go
// again below a quarter (so that a hand resting near the middle does not
// flutter).
inline constexpr int kAxisPressed = 16384;
inline constexpr int kAxisReleased = 8192;

// What the program waits for, as the pacer last saw it: a key of pollKey or
// waitKey, or a line of line input (questions, play after them).
enum class ProgramWait : std::uint8_t { None, Key, Line };

struct GamepadMapper {
  bool dpadUp = false;
  bool dpadDown = false;
  bool stickUp = false;
  bool stickDown = false;
  bool trigger = false;
  // The direction that repeats (a press of the last one pressed), and when.
  std::optional<KeyEvent> repeating;
  GamepadTime nextRepeat;
};

struct GamepadInput {
  std::vector<KeyEvent> keys;
  bool pressed = false;  // a button, the trigger or a direction went down
};

// The keys of one SDL event (nothing for events that are not a pad's).
GamepadInput mapGamepadEvent(GamepadMapper& mapper, const SDL_Event& event, ProgramWait wait,
                             GamepadTime now);
// The repeat of the held direction when it is due by `now`.
std::vector<KeyEvent> gamepadRepeats(GamepadMapper& mapper, GamepadTime now);
// When the next repeat is due; nothing while no direction is held.
std::optional<GamepadTime> nextGamepadRepeat(const GamepadMapper& mapper);
// Every direction and the trigger let go (the pad gone).
void releaseGamepad(GamepadMapper& mapper);

}  // namespace vorpax
