#pragma once
// The game's window (SDL2): the text screen drawn by the picture renderer on
// the window's own surface in the scale mode chosen, the keys turned into the
// PC's, and the window's own keys (fullscreen, screenshots, the next scale
// mode).
//
// Every SDL call happens on the thread that opened the window, in its event
// loop: run(), or the turns (step) that the program's waits take when the
// program runs on the window's thread too. There present() draws the view at
// once when its frame is due (else the loop's next turn draws it); from
// another thread it keeps a copy and wakes the loop. The loop draws at most 60
// frames a second, a frame only when something looks different (a blink or
// cursor phase included). A still screen wakes the loop only for its blink.
// On X the picture goes to the window through Xlib (x_picture_drawer.h) when
// the window's visual takes its pixels as they are, else through SDL's
// window surface.
//
// The window holds the program (WindowHooks::held) while the Pause key's
// pause or the page of the window's keys (F11) shows, until the next key or
// pad button, which the program never gets; and while the window lacks the
// focus, until it has it again. Its title says "vorpax (paused)" meanwhile.
// Gamepads play as gamepad_keys.h says; the volume keys set the speaker's
// level (WindowHooks::sound).

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "live/run_stop.h"
#include "pc/frame_clock.h"
#include "pc/presented_screen.h"
#include "pc/screen_copy.h"
#include "picture/font.h"
#include "picture/picture.h"
#include "picture/picture_scale.h"
#include "platform/display.h"
#include "platform/key_event.h"
#include "window/gamepad_keys.h"
#include "window/gamepads.h"
#include "window/sound_level.h"
#include "window/window_keys.h"
#include "window/window_overlay.h"
#include "window/x_event_wait.h"
#include "window/x_picture_drawer.h"
#include "window/x_window_watch.h"

struct SDL_Window;
union SDL_Event;

namespace vorpax {

inline constexpr const char* kWindowTitle = "vorpax";
inline constexpr const char* kHeldWindowTitle = "vorpax (paused)";
// Screenshots: the text area at its smallest 4:3 size, in the current directory.
inline constexpr int kScreenshotWidth = 640;
inline constexpr int kScreenshotHeight = 480;
inline constexpr const char* kScreenshotPrefix = "vorpax";

using WindowTime = std::chrono::steady_clock::time_point;

// The SDL video drivers that open a display, from DISPLAY (x11) and
// WAYLAND_DISPLAY (wayland), in that order; empty when neither is set.
std::string displayDrivers();

// SDL's video, started: the connection to the display, and the watch on the
// X server's word that a window is gone. Shut again when it goes.
class SdlVideo {
 public:
  // Nothing, and SDL's reason in `error`, when no display can be opened.
  static std::unique_ptr<SdlVideo> start(std::string& error);
  ~SdlVideo();
  SdlVideo(const SdlVideo&) = delete;
  SdlVideo& operator=(const SdlVideo&) = delete;

  XWindowWatch& xWatch() { return *xWatch_; }

 private:
  explicit SdlVideo(std::unique_ptr<XWindowWatch> xWatch) : xWatch_(std::move(xWatch)) {}
  // Outlives SDL's video: SDL's last requests, as it closes, may still fail.
  std::unique_ptr<XWindowWatch> xWatch_;
};

// What the window tells the rest of its frontend, on the loop's thread, and
// what it reads of it. Each may be empty.
struct WindowHooks {
  std::function<void(bool)> held;         // the program is held, or goes on
  std::function<void(SoundLevel)> sound;  // the player set the speaker's level
  // What the program waits for (the gamepad's buttons go on at a wait for a key).
  const std::atomic<ProgramWait>* programWait = nullptr;
  SoundLevel startSound;  // the level the speaker starts at
};

class GameWindow final : public Display {
 public:
  // Opens the window (on the calling thread, which must then run the loop).
  // Keys go to `keys`; closing the window, or its destruction by another
  // client, requests `stop`.
  static std::unique_ptr<GameWindow> open(std::unique_ptr<SdlVideo> video, CodePageFont font,
                                          KeySink& keys, RunStop& stop, std::string& error,
                                          WindowHooks hooks = {});
  ~GameWindow() override;  // close()
  GameWindow(const GameWindow&) = delete;
  GameWindow& operator=(const GameWindow&) = delete;

  // From any thread: throws RunStopped once a stop is requested.
  void present(const ScreenView& view) override;
  // From any thread: the loop's wait for an event ends (a stop to take).
  void wakeLoop();

  // The event loop: returns once close() has closed the window.
  void run();
  // One turn of the loop: waits at most `longest` for an event or the next
  // frame, takes every event waiting and draws the frame if it is due.
  void step(std::chrono::nanoseconds longest);
  // Closes the window and SDL's video. From another thread it asks the loop
  // and waits until it has; later calls do nothing.
  void close();

  // The scale mode to draw in (the loop's thread), and what to tell when the
  // player goes on to the next one with the window's key.
  void useScaleMode(ScaleMode mode, std::function<void(ScaleMode)> chosen = {});
  ScaleMode scaleMode() const { return scaleMode_; }

  // The pixels the window shows now (the loop's thread): read back from the
  // X server when drawn through Xlib, else SDL's window surface.
  Picture surfacePixels() const;
  // Whether the picture goes to the window through Xlib.
  bool drawsThroughXlib() const { return xDrawer_ != nullptr; }
  // The frame of the display's clock now: 60 a second from the opening.
  std::uint64_t frameNow() const;
  // What the window shows over the program's screen now (the loop's thread).
  WindowOverlay overlay() const;
  SoundLevel sound() const { return sound_; }

 private:
  GameWindow(std::unique_ptr<SdlVideo> video, CodePageFont font, KeySink& keys, RunStop& stop,
             WindowHooks hooks);
  void handle(const SDL_Event& event);
  void handleKeyAction(const KeyAction& action);
  void handleGamepad(const SDL_Event& event);
  // A key or pad button for the program: while the program is held, it only
  // ends the pause or the page of keys.
  void programKey(const KeyEvent& key);
  void setSound(SoundLevel sound);
  // Pause, page and focus as they are now: the hook and the title told of a change.
  void holdChanged();
  ProgramWait programWait() const;
  // The frame of now, when none is drawn yet in its sixtieth of a second.
  void drawIfDue();
  void drawFrame(std::uint64_t frame, bool wholeUpdate);
  void saveScreenshot();
  void closeHere();
  // The window destroyed from outside: the first time, the run is stopped as
  // a closed window stops it.
  void noticeLoss();
  // The loop of a window destroyed from outside waits for the close here, at
  // most `longest`: SDL's wake-up is sent to the window, which is gone.
  void awaitClose(std::chrono::nanoseconds longest);
  // When the loop must look again by itself: the next frame while a change
  // waits, else the next blink or cursor phase; nothing while nothing moves.
  std::optional<WindowTime> nextWake();

  std::unique_ptr<SdlVideo> video_;
  const CodePageFont font_;
  KeySink& keys_;
  RunStop& stop_;
  const WindowHooks hooks_;
  const std::thread::id owner_;
  SDL_Window* window_ = nullptr;
  std::unique_ptr<XPictureDrawer> xDrawer_;  // none: SDL's window surface
  std::unique_ptr<XEventWait> xWait_;        // none: SDL's wait and wake-up event
  std::uint32_t wakeEvent_ = 0;
  std::atomic<bool> wakePending_{false};

  PresentedScreen presented_;
  std::condition_variable closedChanged_;  // with presented_'s mutex: a close asked or done
  bool closeRequested_ = false;            // guarded by presented_'s mutex
  bool closing_ = false;                   // guarded by presented_'s mutex: no more wake-ups
  bool closed_ = false;                    // guarded by presented_'s mutex

  // The loop's own.
  WindowTime start_;
  std::int64_t lastDrawn_ = -1;   // the frame last drawn: one a frame at most
  std::int64_t lastLooked_ = -1;  // the frame last compared with what is shown
  bool surfaceStale_ = true;      // resized or exposed: the whole surface again
  bool lost_ = false;             // destroyed from outside: nothing more to draw on
  ScreenCopy drawing_;
  PictureRenderer renderer_;
  Picture picture_;
  KeyMapper keyMapper_;
  std::unique_ptr<Gamepads> gamepads_;
  GamepadMapper gamepadMapper_;
  WindowTime nextGamepadPoll_;
  bool paused_ = false;       // by the Pause key
  bool showingKeys_ = false;  // the page of the window's keys
  bool unfocused_ = false;    // the window lost the focus (and has not had it back)
  bool held_ = false;         // the hook was last told this
  SoundLevel sound_;
  ScaleMode scaleMode_ = ScaleMode::Fit;
  std::function<void(ScaleMode)> scaleChosen_;
};

}  // namespace vorpax
