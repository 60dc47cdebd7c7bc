#pragma once
// Asks an X window to close as a window manager does: the WM_DELETE_WINDOW
// message of WM_PROTOCOLS; or has the server kill the window's client, as
// xkill does; or takes the focus away from it. Kept apart from the tests: Xlib's macros clash with
// GoogleTest's names.

#include <string>

namespace vorpax::support {

// False when the display cannot be opened.
bool askWindowToClose(const std::string& display, unsigned long window);
// XKillClient: the server closes the connection that made the window, and so
// destroys the window. False when the display cannot be opened.
bool killWindowsClient(const std::string& display, unsigned long window);
// The keyboard's focus given to the root window, away from every other, as
// switching to another program does. False when the display cannot be opened.
bool focusTheRootWindow(const std::string& display);

}  // namespace vorpax::support
