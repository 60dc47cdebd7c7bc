#pragma once
// The window's loop waiting on X for its next event, to the nanosecond: on the
// connection to the server and on a wake-up of its own, which another thread
// (a signal's, or a program's that presents) sends. SDL's own wait counts in
// milliseconds, and takes the window's events several times over a turn.

#include <chrono>
#include <memory>

struct SDL_Window;

namespace vorpax {

class XEventWait {
 public:
  // Nothing when the window is not on X (or no wake-up can be had).
  static std::unique_ptr<XEventWait> open(SDL_Window* window);
  ~XEventWait();
  XEventWait(const XEventWait&) = delete;
  XEventWait& operator=(const XEventWait&) = delete;

  // The loop's thread: returns once the server has sent something, a wake-up
  // came, or `longest` passed; at once when an event waits already.
  void wait(std::chrono::nanoseconds longest);
  // Any thread: the wait now, or the next one, returns at once.
  void wake();

 private:
  XEventWait(void* display, int wakeFd) : display_(display), wakeFd_(wakeFd) {}
  void* display_;  // Xlib's Display
  int wakeFd_;
};

}  // namespace vorpax
