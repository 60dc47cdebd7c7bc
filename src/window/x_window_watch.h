#pragma once
// The X server's word that the game's window is gone. A window manager's
// close asks the program (SDL_QUIT); another client that destroys the window
// itself (xdotool windowclose, any XDestroyWindow) asks nothing. The server
// then sends the window's DestroyNotify, and answers SDL's next requests about
// the window (as it takes the window's last events, draws, or destroys it) with
// errors, which Xlib's default handler prints before it ends the process with
// exit code 1, skipping the run's own ending. A client killed by the server
// (xkill, XKillClient) loses its window with its connection, which Xlib's
// default handler of a broken connection also answers with exit code 1.
//
// The watch takes the errors that say the watched window no longer exists
// (BadWindow, BadDrawable) and returns from them, so that SDL carries on; every
// other error goes on to the handler that was there before. It takes the
// breaking of the window's connection too, and lets Xlib go on (its calls on
// the display fail from then on). The loop asks windowGone() and ends the run
// as a closed window ends it.
//
// Xlib has one error handler for the process: one watch at a time, made before
// SDL's video starts, so that SDL's own handler (put in place at its start, and
// back again as it closes the display) passes the errors on to it.

struct SDL_Window;
union SDL_Event;

namespace vorpax {

class XWindowWatch {
 public:
  XWindowWatch();   // takes the X errors
  ~XWindowWatch();  // gives them back to the handler it found, if it is still the one
  XWindowWatch(const XWindowWatch&) = delete;
  XWindowWatch& operator=(const XWindowWatch&) = delete;

  // Watches the window's X window when SDL shows it on X (nothing under other
  // drivers), and has SDL pass on the X events, its DestroyNotify among them.
  void watch(SDL_Window* window);
  // One of SDL's events: an SDL_SYSWMEVENT may be the watched window's end.
  void look(const SDL_Event& event);
  // Whether the X server has said that the watched window no longer exists, or
  // the connection to it is broken.
  bool windowGone() const;
  // Whether the connection is broken: nothing may wait for the server's answer
  // any more (SDL's destroying a window waits for its unmapping).
  bool connectionBroken() const;
};

}  // namespace vorpax
