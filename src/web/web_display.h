#pragma once
// The display of the web page: the picture renderer draws the presented
// screen into pixels in the worker, and only the rectangles that changed go to
// the page's canvas. Blinking text and the cursor follow frames of 1/60 s of
// real time from the display's start; the worker calls refresh when a frame
// is due at which they change, or when the canvas has a new size.

#include <optional>

#include "pc/screen_copy.h"
#include "picture/font.h"
#include "picture/picture.h"
#include "platform/display.h"
#include "web/web_page.h"

namespace vorpax {

class WebDisplay final : public Display {
 public:
  // Frames are counted from the page's now at construction.
  WebDisplay(WebPage& page, const CodePageFont& font);

  void present(const ScreenView& view) override;
  // Draws the last screen again at the present frame and the page's size.
  void refresh();
  // When a refresh would next draw something by the blink alone; nothing when
  // nothing on the screen blinks.
  std::optional<WebTime> nextChange(WebTime now) const;
  // The screen last presented.
  const ScreenCopy& screen() const { return screen_; }

 private:
  std::uint64_t frameAt(WebTime t) const;
  void draw(std::uint64_t frame);

  WebPage& page_;
  const CodePageFont& font_;
  WebTime start_;
  bool presented_ = false;
  ScreenCopy screen_;
  PictureRenderer renderer_;
  Picture picture_;
};

// The rectangles of the picture as the page takes them.
WebFrame webFrameOf(const Picture& picture, const std::vector<PixelRect>& rects);

}  // namespace vorpax
