#pragma once
// The picture put on the game's X window by Xlib itself: each rectangle drawn
// goes to the server with XPutImage from the picture's own pixels, and the
// requests are flushed, not synced. SDL's window surface on X ends every
// update with XSync, whose answer from the server the loop would wait for
// (a sleep and a wake-up of its thread a frame); nothing here waits for the
// server. Only for a window whose visual takes the picture's pixels as they
// are (TrueColor or DirectColor, 8 bits red, green and blue, 32 bits a pixel,
// the host's byte order); any other window (and any other driver) keeps SDL's
// surface.

#include <memory>
#include <vector>

#include "picture/picture.h"

struct SDL_Window;

namespace vorpax {

class XPictureDrawer {
 public:
  // Nothing when the window is not on X or its visual does not fit.
  static std::unique_ptr<XPictureDrawer> open(SDL_Window* window);
  ~XPictureDrawer();
  XPictureDrawer(const XPictureDrawer&) = delete;
  XPictureDrawer& operator=(const XPictureDrawer&) = delete;

  // Sends the rectangles of `picture` (at the same place in the window) and
  // flushes them to the server.
  void draw(const Picture& picture, const std::vector<PixelRect>& rects);
  // What the window holds, read back from the server (it waits for the answer).
  Picture read(int width, int height) const;

 private:
  struct Parts;
  explicit XPictureDrawer(std::unique_ptr<Parts> parts);
  std::unique_ptr<Parts> parts_;
};

}  // namespace vorpax
