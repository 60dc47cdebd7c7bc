#include "window/gamepads.h"

#include <algorithm>

namespace vorpax {

Gamepads::Gamepads() {
  SDL_SetHint(SDL_HINT_AUTO_UPDATE_JOYSTICKS, "0");
  // The window holds the program while it lacks the focus; a pad's button
  // then does nothing. Without the focus (a display with no window manager)
  // the pad still plays.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  started_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
}

Gamepads::~Gamepads() {
  for (SDL_GameController* pad : open_)
    SDL_GameControllerClose(pad);
  if (started_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

void Gamepads::update() {
  if (started_) SDL_GameControllerUpdate();
}

bool Gamepads::handle(const SDL_Event& event) {
  if (event.type == SDL_CONTROLLERDEVICEADDED) {
    if (SDL_GameController* pad = SDL_GameControllerOpen(event.cdevice.which)) {
      // SDL opens a pad once for every open: the same pad stays on the list once.
      if (std::find(open_.begin(), open_.end(), pad) == open_.end()) {
        open_.push_back(pad);
      } else {
        SDL_GameControllerClose(pad);
      }
    }
    return true;
  }
  if (event.type == SDL_CONTROLLERDEVICEREMOVED) {
    SDL_GameController* pad = SDL_GameControllerFromInstanceID(event.cdevice.which);
    const auto found = std::find(open_.begin(), open_.end(), pad);
    if (pad != nullptr && found != open_.end()) {
      SDL_GameControllerClose(pad);
      open_.erase(found);
    }
    return true;
  }
  return false;
}

}  // namespace vorpax
