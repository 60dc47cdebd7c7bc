#include "window/x_window_watch.h"

// Xlib's names (Display, Window, None, ...) stay in this file: SDL_syswm.h
// brings them in.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <atomic>

namespace vorpax {
namespace {

// The handler's state. Xlib calls it on the thread whose request failed, the
// window's loop, which also watches and asks.
std::atomic<unsigned long> watchedWindow{0};  // the X window's id; 0 while none
std::atomic<::Display*> watchedDisplay{nullptr};
std::atomic<bool> gone{false};
std::atomic<bool> broken{false};
XErrorHandler previousHandler = nullptr;
XIOErrorHandler previousIoHandler = nullptr;

// An error handler must not make requests of the display: it only notes.
// Once the window is gone, SDL's requests may also name windows it took from
// failed requests about it (the parent an unanswered XQueryTree left unset):
// those errors follow from the window's end too.
int takeError(::Display* display, XErrorEvent* error) {
  const unsigned long window = watchedWindow.load();
  const bool noSuchWindow = error->error_code == BadWindow || error->error_code == BadDrawable;
  if (window != 0 && noSuchWindow && (error->resourceid == window || gone.load())) {
    gone.store(true);
    return 0;
  }
  return previousHandler != nullptr ? previousHandler(display, error) : 0;
}

// The connection itself broken (the window's client killed, XKillClient; the
// server gone): the window with it. Xlib's default prints and exits; this one
// returns, and so does the display's exit handler after it: Xlib's calls on
// the display fail from then on, without a wait.
int takeIoError(::Display* display) {
  if (display == watchedDisplay.load()) {
    broken.store(true);
    gone.store(true);
    return 0;
  }
  return previousIoHandler != nullptr ? previousIoHandler(display) : 0;
}

void keepRunning(::Display*, void*) {}

}  // namespace

XWindowWatch::XWindowWatch() {
  watchedWindow.store(0);
  watchedDisplay.store(nullptr);
  gone.store(false);
  broken.store(false);
  previousHandler = XSetErrorHandler(takeError);
  previousIoHandler = XSetIOErrorHandler(takeIoError);
}

XWindowWatch::~XWindowWatch() {
  watchedWindow.store(0);
  watchedDisplay.store(nullptr);
  // Whoever took the errors after this watch (SDL gives them back to it as it
  // closes the display) keeps them.
  const XErrorHandler current = XSetErrorHandler(previousHandler);
  if (current != takeError) XSetErrorHandler(current);
  const XIOErrorHandler currentIo = XSetIOErrorHandler(previousIoHandler);
  if (currentIo != takeIoError) XSetIOErrorHandler(currentIo);
}

void XWindowWatch::watch(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
  watchedWindow.store(info.info.x11.window);
  watchedDisplay.store(info.info.x11.display);
  XSetIOErrorExitHandler(info.info.x11.display, keepRunning, nullptr);
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

void XWindowWatch::look(const SDL_Event& event) {
  if (event.type != SDL_SYSWMEVENT || event.syswm.msg == nullptr) return;
  const SDL_SysWMmsg& message = *event.syswm.msg;
  if (message.subsystem != SDL_SYSWM_X11) return;
  const XEvent& x = message.msg.x11.event;
  const unsigned long window = watchedWindow.load();
  if (x.type == DestroyNotify && window != 0 && x.xdestroywindow.window == window) {
    gone.store(true);
  }
}

bool XWindowWatch::windowGone() const {
  return gone.load();
}

bool XWindowWatch::connectionBroken() const {
  return broken.load();
}

}  // namespace vorpax
