#include "window/game_window.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "picture/png_file.h"

namespace vorpax {
namespace {

// A loop with nothing to wait for still looks up now and then, far from any
// overflow of SDL's millisecond timeout.
constexpr std::chrono::milliseconds kLongestWait{std::chrono::hours(1)};

constexpr int kSmallestWidth = 160;
constexpr int kSmallestHeight = 120;

// The largest 4:3 multiple of 320 x 240 (at most 960 x 720) that fits the
// desktop with room for the window's frame; 640 x 480 at least.
void initialSize(int& width, int& height) {
  width = 960;
  height = 720;
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return;
  for (int scale = 3; scale >= 2; --scale) {
    width = 320 * scale;
    height = 240 * scale;
    if (width + 32 <= usable.w && height + 64 <= usable.h) return;
  }
}

// Fit, whole multiples, scan lines, and round again.
ScaleMode nextScaleMode(ScaleMode mode) {
  switch (mode) {
    case ScaleMode::Fit:
      return ScaleMode::Whole;
    case ScaleMode::Whole:
      return ScaleMode::Scanlines;
    case ScaleMode::Scanlines:
      return ScaleMode::Fit;
  }
  return ScaleMode::Fit;
}

// The picture as an SDL surface over the same pixels.
SDL_Surface* surfaceOver(Picture& picture) {
  return SDL_CreateRGBSurfaceWithFormatFrom(picture.pixels.data(), picture.width, picture.height,
                                            32, picture.width * 4, SDL_PIXELFORMAT_RGB888);
}

}  // namespace

std::string displayDrivers() {
  std::string drivers;
  auto set = [](const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0';
  };
  if (set("DISPLAY")) drivers = "x11";
  if (set("WAYLAND_DISPLAY")) drivers += drivers.empty() ? "wayland" : ",wayland";
  return drivers;
}

std::unique_ptr<SdlVideo> SdlVideo::start(std::string& error) {
  // The frontend takes the ending signals itself; SDL must not install handlers.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // The window's surface as the display's own shared memory, not a texture of
  // an OpenGL renderer: the picture is drawn in software anyway, and a
  // software OpenGL (as under Xvfb) starts a thread a processor and wakes them.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // A display means an X or Wayland server: SDL's own fall-backs (a window in
  // memory, the console's framebuffer) are not one. SDL_VIDEODRIVER, when set,
  // still chooses (the tests' dummy driver).
  const char* chosen = std::getenv("SDL_VIDEODRIVER");
  if (chosen == nullptr || chosen[0] == '\0') {
    const std::string drivers = displayDrivers();
    if (drivers.empty()) {
      error = "neither DISPLAY nor WAYLAND_DISPLAY is set";
      return nullptr;
    }
    SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
  }
  // Before the video starts: SDL's own error handler passes errors on to it.
  auto xWatch = std::make_unique<XWindowWatch>();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = SDL_GetError();
    return nullptr;
  }
  return std::unique_ptr<SdlVideo>(new SdlVideo(std::move(xWatch)));
}

SdlVideo::~SdlVideo() {
  // Over a broken connection SDL's video is left as it is: closing it would
  // wait for ever for the server (the window's unmapping). The process ends.
  if (xWatch_->connectionBroken()) return;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  // With the sound closed too, SDL goes entirely, its D-Bus connection with it.
  if (SDL_WasInit(SDL_INIT_AUDIO) == 0) SDL_Quit();
}

GameWindow::GameWindow(std::unique_ptr<SdlVideo> video, CodePageFont font, KeySink& keys,
                       RunStop& stop, WindowHooks hooks)
    : video_(std::move(video)),
      font_(std::move(font)),
      keys_(keys),
      stop_(stop),
      hooks_(std::move(hooks)),
      owner_(std::this_thread::get_id()),
      sound_(hooks_.startSound) {}

std::unique_ptr<GameWindow> GameWindow::open(std::unique_ptr<SdlVideo> video, CodePageFont font,
                                             KeySink& keys, RunStop& stop, std::string& error,
                                             WindowHooks hooks) {
  std::unique_ptr<GameWindow> window(
      new GameWindow(std::move(video), std::move(font), keys, stop, std::move(hooks)));
  int width = 0;
  int height = 0;
  initialSize(width, height);
  window->window_ = SDL_CreateWindow(kWindowTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                     width, height, SDL_WINDOW_RESIZABLE);
  if (window->window_ == nullptr) {
    error = SDL_GetError();
    window->closeHere();
    return nullptr;
  }
  // The picture is drawn at any size, smaller than its text pixels too.
  SDL_SetWindowMinimumSize(window->window_, kSmallestWidth, kSmallestHeight);
  window->video_->xWatch().watch(window->window_);
  window->xDrawer_ = XPictureDrawer::open(window->window_);
  window->xWait_ = XEventWait::open(window->window_);
  window->wakeEvent_ = SDL_RegisterEvents(1);
  SDL_StartTextInput();
  window->gamepads_ = std::make_unique<Gamepads>();
  window->start_ = std::chrono::steady_clock::now();
  window->nextGamepadPoll_ = window->start_;
  return window;
}

GameWindow::~GameWindow() {
  close();
}

void GameWindow::wakeLoop() {
  // Under the lock: the window closing on its own thread waits for the wake-up.
  const PresentedScreen::Lock lock = presented_.lock();
  if (closing_) return;
  if (xWait_) {
    xWait_->wake();
    return;
  }
  if (wakePending_.exchange(true)) return;  // one wake-up event waiting is enough
  SDL_Event event{};
  event.type = wakeEvent_;
  if (SDL_PushEvent(&event) != 1) wakePending_.store(false);
}

void GameWindow::present(const ScreenView& view) {
  stop_.throwIfRequested();
  {
    const PresentedScreen::Lock lock = presented_.lock();
    if (closed_ || !presented_.present(lock, view)) return;
  }
  if (std::this_thread::get_id() == owner_) {
    drawIfDue();
    return;
  }
  wakeLoop();
}

std::uint64_t GameWindow::frameNow() const {
  const auto since = std::chrono::steady_clock::now() - start_;
  return static_cast<std::uint64_t>(std::max<std::int64_t>(0, since / kFramePeriod));
}

std::optional<WindowTime> GameWindow::nextWake() {
  const auto frameTime = [this](std::uint64_t frame) {
    return start_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                        kFramePeriod * static_cast<std::int64_t>(frame));
  };
  const std::uint64_t next = static_cast<std::uint64_t>(lastDrawn_ + 1);
  {
    const PresentedScreen::Lock lock = presented_.lock();
    if (presented_.pending(lock) || closeRequested_) return frameTime(next);
  }
  if (surfaceStale_) return frameTime(next);
  std::optional<WindowTime> at;
  const auto earliest = [&at](WindowTime t) { at = at ? std::min(*at, t) : t; };
  if (const std::optional<std::uint64_t> phase = nextPhaseChange(
          viewOf(drawing_), static_cast<std::uint64_t>(std::max<std::int64_t>(lastLooked_, 0))))
    earliest(frameTime(*phase));
  if (gamepads_ && gamepads_->started()) earliest(nextGamepadPoll_);
  if (const std::optional<WindowTime> repeat = nextGamepadRepeat(gamepadMapper_)) earliest(*repeat);
  return at;
}

void GameWindow::step(std::chrono::nanoseconds longest) {
  if (window_ == nullptr) return;
  if (lost_) {
    awaitClose(longest);
    return;
  }
  std::chrono::nanoseconds wait = longest;
  if (const std::optional<WindowTime> at = nextWake())
    wait = std::clamp<std::chrono::nanoseconds>(*at - std::chrono::steady_clock::now(),
                                                std::chrono::nanoseconds(0), longest);
  SDL_Event event;
  if (xWait_) {
    // The server's next word, a wake-up or the time, unless SDL holds an
    // event already; then SDL takes what came, once.
    if (!SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) xWait_->wait(wait);
    SDL_PumpEvents();
  } else {
    // Rounded up: waking early would find the frame not yet due.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(wait);
    if (SDL_WaitEventTimeout(&event, static_cast<int>(ms.count())) == 1) handle(event);
  }
  const WindowTime now = std::chrono::steady_clock::now();
  if (window_ != nullptr && gamepads_ && now >= nextGamepadPoll_) {
    gamepads_->update();  // the pads' news joins SDL's queue
    nextGamepadPoll_ = now + gamepads_->pollInterval();
  }
  if (xWait_) {
    // Taken from SDL's queue without taking the window's events again.
    while (window_ != nullptr &&
           SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1)
      handle(event);
  } else {
    while (window_ != nullptr && SDL_PollEvent(&event) == 1)
      handle(event);
  }
  if (window_ != nullptr) {
    for (const KeyEvent& key : gamepadRepeats(gamepadMapper_, std::chrono::steady_clock::now()))
      programKey(key);
  }
  noticeLoss();
  {
    PresentedScreen::Lock lock = presented_.lock();
    if (closeRequested_) {
      lock.unlock();
      closeHere();
      return;
    }
  }
  drawIfDue();
}

void GameWindow::drawIfDue() {
  if (window_ == nullptr || lost_) return;
  const std::uint64_t frame = frameNow();
  if (static_cast<std::int64_t>(frame) > lastDrawn_) drawFrame(frame, surfaceStale_);
  // Drawing may be what met the window gone.
  noticeLoss();
}

void GameWindow::noticeLoss() {
  if (lost_ || !video_->xWatch().windowGone()) return;
  lost_ = true;
  // The run ends as for a closed window; what is left of the window goes when
  // the program's thread leaves.
  stop_.request(kExitWindowClosed);
}

void GameWindow::awaitClose(std::chrono::nanoseconds longest) {
  {
    PresentedScreen::Lock lock = presented_.lock();
    closedChanged_.wait_for(lock, longest, [this] { return closeRequested_; });
    if (!closeRequested_) return;
  }
  closeHere();
}

void GameWindow::run() {
  while (window_ != nullptr)
    step(kLongestWait);
}

void GameWindow::handle(const SDL_Event& event) {
  if (event.type == wakeEvent_) {
    wakePending_.store(false);
    return;
  }
  switch (event.type) {
    case SDL_SYSWMEVENT:
      video_->xWatch().look(event);
      return;
    case SDL_QUIT:
      // The run ends at once; the window goes when the program's thread leaves.
      stop_.request(kExitWindowClosed);
      SDL_HideWindow(window_);
      return;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
          event.window.event == SDL_WINDOWEVENT_EXPOSED ||
          event.window.event == SDL_WINDOWEVENT_RESTORED) {
        surfaceStale_ = true;
      } else if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST ||
                 event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
        unfocused_ = event.window.event == SDL_WINDOWEVENT_FOCUS_LOST;
        holdChanged();
      }
      return;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_TEXTINPUT:
      for (const KeyAction& action : mapKeyEvent(keyMapper_, event))
        handleKeyAction(action);
      return;
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED:
      if (gamepads_) gamepads_->handle(event);
      // A pad pulled out while held leaves nothing held.
      if (gamepads_ && !gamepads_->anyOpen()) releaseGamepad(gamepadMapper_);
      nextGamepadPoll_ = std::chrono::steady_clock::now();
      return;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
    case SDL_CONTROLLERAXISMOTION:
      handleGamepad(event);
      return;
    default:
      return;
  }
}

void GameWindow::handleKeyAction(const KeyAction& action) {
  switch (action.kind) {
    case KeyActionKind::Key:
      programKey(action.key);
      return;
    case KeyActionKind::ToggleFullscreen: {
      const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
      SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
      surfaceStale_ = true;
      return;
    }
    case KeyActionKind::Screenshot:
      saveScreenshot();
      return;
    case KeyActionKind::NextScaleMode:
      scaleMode_ = nextScaleMode(scaleMode_);
      surfaceStale_ = true;
      if (scaleChosen_) scaleChosen_(scaleMode_);
      return;
    case KeyActionKind::Pause:
      // Pressed again (or at the page of keys) it goes on, as any key does.
      paused_ = !(paused_ || showingKeys_);
      showingKeys_ = false;
      holdChanged();
      return;
    case KeyActionKind::ShowKeys:
      showingKeys_ = !showingKeys_;
      paused_ = false;
      holdChanged();
      return;
    case KeyActionKind::Quieter:
      setSound(quieter(sound_));
      return;
    case KeyActionKind::Louder:
      setSound(louder(sound_));
      return;
    case KeyActionKind::Mute:
      setSound(toggledMute(sound_));
      return;
  }
}

void GameWindow::handleGamepad(const SDL_Event& event) {
  const GamepadInput input =
      mapGamepadEvent(gamepadMapper_, event, programWait(), std::chrono::steady_clock::now());
  if (unfocused_) return;  // held until the focus returns; the pad does nothing meanwhile
  if (paused_ || showingKeys_) {
    if (input.pressed) {
      paused_ = false;
      showingKeys_ = false;
      holdChanged();
    }
    return;
  }
  for (const KeyEvent& key : input.keys)
    programKey(key);
}

void GameWindow::programKey(const KeyEvent& key) {
  if (unfocused_) return;  // typed at a window without the focus: meant for no screen
  if (paused_ || showingKeys_) {
    paused_ = false;
    showingKeys_ = false;
    holdChanged();
    return;
  }
  keys_.keyDown(key);
}

void GameWindow::setSound(SoundLevel sound) {
  sound_ = sound;
  if (hooks_.sound) hooks_.sound(sound_);
  if (showingKeys_) surfaceStale_ = true;  // the page shows the level
}

ProgramWait GameWindow::programWait() const {
  return hooks_.programWait != nullptr ? hooks_.programWait->load(std::memory_order_relaxed)
                                       : ProgramWait::None;
}

WindowOverlay GameWindow::overlay() const {
  if (showingKeys_) return WindowOverlay::WindowKeys;
  if (paused_) return WindowOverlay::Paused;
  if (unfocused_) return WindowOverlay::Unfocused;
  return WindowOverlay::None;
}

void GameWindow::holdChanged() {
  surfaceStale_ = true;  // the overlay comes or goes with the next frame
  const bool held = paused_ || showingKeys_ || unfocused_;
  if (held == held_) return;
  held_ = held;
  if (hooks_.held) hooks_.held(held);
  SDL_SetWindowTitle(window_, held ? kHeldWindowTitle : kWindowTitle);
}

void GameWindow::drawFrame(std::uint64_t frame, bool wholeUpdate) {
  {
    const PresentedScreen::Lock lock = presented_.lock();
    presented_.take(lock, drawing_);
  }
  lastLooked_ = static_cast<std::int64_t>(frame);
  int width = 0;
  int height = 0;
  SDL_Surface* surface = nullptr;
  if (xDrawer_) {
    SDL_GetWindowSize(window_, &width, &height);
  } else if ((surface = SDL_GetWindowSurface(window_)) != nullptr) {
    width = surface->w;
    height = surface->h;
  }
  if (width <= 0 || height <= 0) {
    surfaceStale_ = false;  // nothing to draw on until the next change or event
    return;
  }
  const ScreenCopy shown = overlaid(drawing_, overlay(), sound_);
  std::vector<PixelRect> rects = drawScreen(renderer_, picture_, viewOf(shown), font_,
                                            phasesOfFrame(frame), width, height, scaleMode_);
  if (wholeUpdate) rects = {PixelRect{0, 0, picture_.width, picture_.height}};
  if (rects.empty()) return;  // the frame would look as the last one did
  if (xDrawer_) {
    xDrawer_->draw(picture_, rects);
    lastDrawn_ = static_cast<std::int64_t>(frame);
    surfaceStale_ = false;
    return;
  }
  SDL_Surface* source = surfaceOver(picture_);
  if (source == nullptr) return;
  std::vector<SDL_Rect> updated;
  updated.reserve(rects.size());
  for (const PixelRect& rect : rects) {
    SDL_Rect area{rect.x, rect.y, rect.width, rect.height};
    SDL_Rect target = area;
    SDL_BlitSurface(source, &area, surface, &target);
    updated.push_back(area);
  }
  SDL_FreeSurface(source);
  SDL_UpdateWindowSurfaceRects(window_, updated.data(), static_cast<int>(updated.size()));
  lastDrawn_ = static_cast<std::int64_t>(frame);
  surfaceStale_ = false;
}

void GameWindow::saveScreenshot() {
  const Picture picture = renderScreen(viewOf(drawing_), font_, phasesOfFrame(frameNow()),
                                       kScreenshotWidth, kScreenshotHeight);
  std::string error;
  if (std::optional<std::string> path = saveNumberedPng(picture, ".", kScreenshotPrefix, error)) {
    std::fprintf(stderr, "vorpax-window: saved %s\n", path->c_str());
  } else {
    std::fprintf(stderr, "vorpax-window: no screenshot: %s\n", error.c_str());
  }
}

void GameWindow::useScaleMode(ScaleMode mode, std::function<void(ScaleMode)> chosen) {
  scaleMode_ = mode;
  scaleChosen_ = std::move(chosen);
  surfaceStale_ = true;
}

Picture GameWindow::surfacePixels() const {
  Picture picture;
  if (window_ != nullptr && xDrawer_) {
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(window_, &width, &height);
    return xDrawer_->read(width, height);
  }
  SDL_Surface* surface = window_ != nullptr ? SDL_GetWindowSurface(window_) : nullptr;
  if (surface == nullptr) return picture;
  SDL_Surface* converted = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGB888, 0);
  if (converted == nullptr) return picture;
  picture.width = converted->w;
  picture.height = converted->h;
  picture.pixels.resize(static_cast<std::size_t>(picture.width) * picture.height);
  SDL_LockSurface(converted);
  for (int y = 0; y < picture.height; ++y) {
    const auto* row =
        reinterpret_cast<const Pixel*>(static_cast<const std::uint8_t*>(converted->pixels) +
                                       static_cast<std::ptrdiff_t>(y) * converted->pitch);
    for (int x = 0; x < picture.width; ++x)
      picture.pixels[static_cast<std::size_t>(y) * picture.width + x] = row[x] & 0xFFFFFFu;
  }
  SDL_UnlockSurface(converted);
  SDL_FreeSurface(converted);
  return picture;
}

void GameWindow::closeHere() {
  {
    const PresentedScreen::Lock lock = presented_.lock();
    closing_ = true;
  }
  gamepads_.reset();  // before SDL goes with the video
  xDrawer_.reset();   // its graphics context, asking for no answer
  xWait_.reset();
  if (window_ != nullptr) {
    // Over a broken connection SDL would wait for ever for the window's unmapping.
    if (!video_->xWatch().connectionBroken()) {
      SDL_StopTextInput();
      SDL_DestroyWindow(window_);
    }
    window_ = nullptr;
  }
  video_.reset();
  {
    const PresentedScreen::Lock lock = presented_.lock();
    closed_ = true;
  }
  closedChanged_.notify_all();
}

void GameWindow::close() {
  if (std::this_thread::get_id() == owner_) {
    closeHere();
    return;
  }
  PresentedScreen::Lock lock = presented_.lock();
  if (closed_) return;
  closeRequested_ = true;
  lock.unlock();
  closedChanged_.notify_all();  // a loop whose window is gone waits on it, not on SDL
  wakeLoop();
  lock.lock();
  closedChanged_.wait(lock, [this] { return closed_; });
}

}  // namespace vorpax
