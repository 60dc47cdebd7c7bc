/*
 * Each function opens a connection of its own to the named display, makes one request about a
 * window or the focus, and closes the connection again. The requests are pushed out before the
 * close.
 */
#include "support/x_close.h"

#include <X11/Xlib.h>

namespace vorpax::support {

bool askWindowToClose(const std::string& name, unsigned long window) {
  Display* display = XOpenDisplay(name.c_str());
  if (display == nullptr) return false;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = static_cast<Window>(window);
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the server delivers the event to the client that created the window,
  // whatever events that client selected.
  XSendEvent(display, event.xclient.window, False, NoEventMask, &event);
  XFlush(display);
  XCloseDisplay(display);
  return true;
}

bool killWindowsClient(const std::string& name, unsigned long window) {
  Display* display = XOpenDisplay(name.c_str());
  if (display == nullptr) return false;
  XKillClient(display, static_cast<XID>(window));
  // XSync waits until the server has handled the request, so its effect is in place on return.
  XSync(display, False);
  XCloseDisplay(display);
  return true;
}

bool focusTheRootWindow(const std::string& name) {
  Display* display = XOpenDisplay(name.c_str());
  if (display == nullptr) return false;
  XSetInputFocus(display, DefaultRootWindow(display), RevertToPointerRoot, CurrentTime);
  XSync(display, False);
  XCloseDisplay(display);
  return true;
}

}  // namespace vorpax::support
