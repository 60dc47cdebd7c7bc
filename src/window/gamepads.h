#pragma once
// The gamepads SDL knows as game controllers, opened as they come and closed
// as they go (hot-plugging). SDL looks at them only when asked (update): the
// window's loop asks 60 times a second while one is open and twice a second
// for a new one, instead of SDL's own millisecond polling, which would keep
// the loop awake while a pad is merely plugged in.

#include <SDL.h>

#include <chrono>
#include <vector>

namespace vorpax {

inline constexpr std::chrono::milliseconds kGamepadPollWhileOpen{16};
inline constexpr std::chrono::milliseconds kGamepadPollForNew{500};

class Gamepads {
 public:
  // Starts SDL's game controllers; without them (SDL says no) there are none.
  Gamepads();
  ~Gamepads();
  Gamepads(const Gamepads&) = delete;
  Gamepads& operator=(const Gamepads&) = delete;

  bool started() const { return started_; }
  bool anyOpen() const { return !open_.empty(); }
  // How long the loop may wait before the next update.
  std::chrono::milliseconds pollInterval() const {
    return anyOpen() ? kGamepadPollWhileOpen : kGamepadPollForNew;
  }
  // Lets SDL look at the pads: their events wait in SDL's queue after it.
  void update();
  // A pad added or removed: opened or closed. True when the event was one.
  bool handle(const SDL_Event& event);

 private:
  bool started_ = false;
  std::vector<SDL_GameController*> open_;
};

}  // namespace vorpax
