#include "window/x_picture_drawer.h"

// Xlib's names (Display, Window, None, ...) stay in this file: SDL_syswm.h
// brings them in.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <bit>

namespace vorpax {

struct XPictureDrawer::Parts {
  ::Display* display = nullptr;
  ::Window window = 0;
  ::Visual* visual = nullptr;
  int depth = 0;
  GC gc = nullptr;
};

namespace {

// Whether the server keeps a pixel of `depth` in 32 bits, as the picture does.
bool thirtyTwoBitsAPixel(::Display* display, int depth) {
  int count = 0;
  XPixmapFormatValues* formats = XListPixmapFormats(display, &count);
  if (formats == nullptr) return false;
  bool fits = false;
  for (int i = 0; i < count; ++i) {
    if (formats[i].depth == depth) fits = formats[i].bits_per_pixel == 32;
  }
  XFree(formats);
  return fits;
}

// An image over `picture`'s pixels, which stay the picture's: the image's
// data is taken off it again before it goes.
XImage* imageOver(::Display* display, ::Visual* visual, int depth, const Picture& picture) {
  auto* data = reinterpret_cast<char*>(const_cast<Pixel*>(picture.pixels.data()));
  return XCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, 0, data,
                      static_cast<unsigned>(picture.width), static_cast<unsigned>(picture.height),
                      32, picture.width * 4);
}

void freeImage(XImage* image) {
  image->data = nullptr;
  XDestroyImage(image);
}

}  // namespace

XPictureDrawer::XPictureDrawer(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}

std::unique_ptr<XPictureDrawer> XPictureDrawer::open(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11)
    return nullptr;
  auto parts = std::make_unique<Parts>();
  parts->display = info.info.x11.display;
  parts->window = info.info.x11.window;
  XWindowAttributes attributes;
  if (XGetWindowAttributes(parts->display, parts->window, &attributes) == 0) return nullptr;
  // SDL gives its windows a DirectColor visual where there is one (for gamma
  // ramps), with a colormap that passes each pixel on as it is: the pixels
  // its surface sends are the picture's too.
  const ::Visual* visual = attributes.visual;
  const int hostOrder = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
  const bool fits =
      visual != nullptr && (visual->c_class == TrueColor || visual->c_class == DirectColor) &&
      visual->red_mask == 0xFF0000 && visual->green_mask == 0x00FF00 &&
      visual->blue_mask == 0x0000FF && (attributes.depth == 24 || attributes.depth == 32) &&
      ImageByteOrder(parts->display) == hostOrder &&
      thirtyTwoBitsAPixel(parts->display, attributes.depth);
  if (!fits) return nullptr;
  parts->visual = attributes.visual;
  parts->depth = attributes.depth;
  parts->gc = XCreateGC(parts->display, parts->window, 0, nullptr);
  if (parts->gc == nullptr) return nullptr;
  return std::unique_ptr<XPictureDrawer>(new XPictureDrawer(std::move(parts)));
}

XPictureDrawer::~XPictureDrawer() {
  XFreeGC(parts_->display, parts_->gc);
}

void XPictureDrawer::draw(const Picture& picture, const std::vector<PixelRect>& rects) {
  XImage* image = imageOver(parts_->display, parts_->visual, parts_->depth, picture);
  if (image == nullptr) return;
  for (const PixelRect& rect : rects) {
    XPutImage(parts_->display, parts_->window, parts_->gc, image, rect.x, rect.y, rect.x, rect.y,
              static_cast<unsigned>(rect.width), static_cast<unsigned>(rect.height));
  }
  freeImage(image);
  XFlush(parts_->display);
}

Picture XPictureDrawer::read(int width, int height) const {
  Picture picture;
  if (width <= 0 || height <= 0) return picture;
  XImage* image = XGetImage(parts_->display, parts_->window, 0, 0, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (image == nullptr) return picture;
  picture.width = width;
  picture.height = height;
  picture.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      picture.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                     static_cast<std::size_t>(x)] =
          static_cast<Pixel>(XGetPixel(image, x, y)) & 0xFFFFFFu;
    }
  }
  XDestroyImage(image);
  return picture;
}

}  // namespace vorpax
