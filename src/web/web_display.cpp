/*
 * Draws the presented screen into a picture and sends the page the changed rectangles as packed
 * bytes. A present copies the screen before drawing, and a refresh draws that copy again, so both
 * end in the same draw. The blink phase comes from the frames counted since construction.
 */
#include "web/web_display.h"

#include "pc/frame_clock.h"

namespace vorpax {

WebFrame webFrameOf(const Picture& picture, const std::vector<PixelRect>& rects) {
  WebFrame frame;
  frame.width = picture.width;
  frame.height = picture.height;
  frame.rects = rects;
  // Four bytes a pixel: a rectangle of 2 by 3 adds 24. The sum must match the loops below, which
  // write through a bare pointer.
  std::size_t bytes = 0;
  for (const PixelRect& r : rects)
    bytes += static_cast<std::size_t>(r.width) * static_cast<std::size_t>(r.height) * 4;
  frame.rgba.resize(bytes);
  std::uint8_t* out = frame.rgba.data();
  for (const PixelRect& r : rects) {
    for (int y = r.y; y < r.y + r.height; ++y) {
      const Pixel* row = picture.pixels.data() +
                         static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width);
      for (int x = r.x; x < r.x + r.width; ++x) {
        // 0x102030 gives the bytes 0x10, 0x20, 0x30 and 255.
        const Pixel p = row[x];
        *out++ = static_cast<std::uint8_t>(p >> 16);
        *out++ = static_cast<std::uint8_t>(p >> 8);
        *out++ = static_cast<std::uint8_t>(p);
        *out++ = 255;
      }
    }
  }
  return frame;
}

WebDisplay::WebDisplay(WebPage& page, const CodePageFont& font)
    : page_(page), font_(font), start_(page.now()) {}

std::uint64_t WebDisplay::frameAt(WebTime t) const {
  // A negative count would become a huge one in the unsigned cast.
  if (t <= start_) return 0;
  return static_cast<std::uint64_t>((t - start_) / kFramePeriod);
}

void WebDisplay::present(const ScreenView& view) {
  copyScreen(screen_, view);
  presented_ = true;
  draw(frameAt(page_.now()));
}

void WebDisplay::refresh() {
  if (presented_) draw(frameAt(page_.now()));
}

std::optional<WebTime> WebDisplay::nextChange(WebTime now) const {
  if (!presented_) return std::nullopt;
  const std::optional<std::uint64_t> frame = nextPhaseChange(viewOf(screen_), frameAt(now));
  if (!frame) return std::nullopt;
  // Frame 90 begins 90 periods after the start.
  return start_ + kFramePeriod * static_cast<std::int64_t>(*frame);
}

void WebDisplay::draw(std::uint64_t frame) {
  const PictureSize size = page_.pictureSize();
  const std::vector<PixelRect> rects = drawScreen(renderer_, picture_, viewOf(screen_), font_,
                                                  phasesOfFrame(frame), size.width, size.height);
  if (rects.empty()) return;  // the frame looks as the last one did
  WebFrame shown = webFrameOf(picture_, rects);
  // webFrameOf leaves the layout at its default.
  shown.layout = renderer_.layout;
  page_.showFrame(shown);
}

}  // namespace vorpax
