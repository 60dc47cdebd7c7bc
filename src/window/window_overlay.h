#pragma once
// What the window draws over the program's screen, in the PC's font and
// colours, while the program is held: a small box that says it is paused, or
// the page of the window's own keys and the gamepad's buttons. It goes over
// the screen's cells, so the picture is drawn as any screen is.

#include "pc/screen_copy.h"
#include "window/sound_level.h"

namespace vorpax {

enum class WindowOverlay {
  None,
  Paused,      // by the Pause key: the next key goes on
  Unfocused,   // the window lost the focus: its return goes on
  WindowKeys,  // the page of the window's keys: the next key closes it
};

// The screen with the overlay over it (the cursor hidden); the screen as it
// is for WindowOverlay::None.
ScreenCopy overlaid(const ScreenCopy& screen, WindowOverlay overlay, SoundLevel sound);

}  // namespace vorpax
