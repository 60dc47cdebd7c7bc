#pragma once
// Asks an X window to close as a window manager does: the WM_DELETE_WINDOW
// message of WM_PROTOCOLS. Kept apart from the tests: Xlib's macros clash with
// GoogleTest's names.

#include <string>

namespace vorpax::support {

// False when the display cannot be opened.
bool askWindowToClose(const std::string& display, unsigned long window);

}  // namespace vorpax::support
