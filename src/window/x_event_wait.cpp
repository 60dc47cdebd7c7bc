#include "window/x_event_wait.h"

// Xlib's names (Display, Window, None, ...) stay in this file: SDL_syswm.h
// brings them in.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace vorpax {

std::unique_ptr<XEventWait> XEventWait::open(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11)
    return nullptr;
  const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (fd < 0) return nullptr;
  return std::unique_ptr<XEventWait>(new XEventWait(info.info.x11.display, fd));
}

XEventWait::~XEventWait() {
  ::close(wakeFd_);
}

void XEventWait::wait(std::chrono::nanoseconds longest) {
  auto* display = static_cast<::Display*>(display_);
  // What was read already (with an answer SDL waited for) is in no socket:
  // it waits in Xlib's queue, and the wait is over.
  if (XPending(display) > 0) return;
  pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {wakeFd_, POLLIN, 0}};
  const std::chrono::nanoseconds wait = std::max(longest, std::chrono::nanoseconds(0));
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait);
  const timespec timeout{static_cast<time_t>(seconds.count()),
                         static_cast<long>((wait - seconds).count())};
  if (::ppoll(fds, 2, &timeout, nullptr) > 0 && (fds[1].revents & POLLIN) != 0) {
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t read = ::read(wakeFd_, &count, sizeof count);
  }
}

void XEventWait::wake() {
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(wakeFd_, &one, sizeof one);
}

}  // namespace vorpax
