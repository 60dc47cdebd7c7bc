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
                       RunStop& stop)
    : video_(std::move(video)),
      font_(std::move(font)),
      keys_(keys),
      stop_(stop),
      owner_(std::this_thread::get_id()) {}

std::unique_ptr<GameWindow> GameWindow::open(std::unique_ptr<SdlVideo> video, CodePageFont font,
                                             KeySink& keys, RunStop& stop, std::string& error) {
  std::unique_ptr<GameWindow> window(new GameWindow(std::move(video), std::move(font), keys, stop));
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
  window->wakeEvent_ = SDL_RegisterEvents(1);
  SDL_StartTextInput();
  window->start_ = std::chrono::steady_clock::now();
  return window;
}

GameWindow::~GameWindow() {
  close();
}

void GameWindow::wake() {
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
  wake();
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
  const std::optional<std::uint64_t> phase = nextPhaseChange(
      viewOf(drawing_), static_cast<std::uint64_t>(std::max<std::int64_t>(lastLooked_, 0)));
  if (!phase) return std::nullopt;
  return frameTime(*phase);
}

void GameWindow::step(std::chrono::milliseconds longest) {
  if (window_ == nullptr) return;
  if (lost_) {
    awaitClose(longest);
    return;
  }
  std::chrono::milliseconds wait = longest;
  if (const std::optional<WindowTime> at = nextWake()) {
    const auto until = *at - std::chrono::steady_clock::now();
    // Rounded up: waking early would find the frame not yet due.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(until);
    wait = std::clamp(ms, std::chrono::milliseconds(0), longest);
  }
  SDL_Event event;
  if (SDL_WaitEventTimeout(&event, static_cast<int>(wait.count())) == 1) {
    handle(event);
    while (window_ != nullptr && SDL_PollEvent(&event) == 1)
      handle(event);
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

void GameWindow::awaitClose(std::chrono::milliseconds longest) {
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
      }
      return;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_TEXTINPUT:
      for (const KeyAction& action : mapKeyEvent(keyMapper_, event)) {
        switch (action.kind) {
          case KeyActionKind::Key:
            keys_.keyDown(action.key);
            break;
          case KeyActionKind::ToggleFullscreen: {
            const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
            SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
            surfaceStale_ = true;
            break;
          }
          case KeyActionKind::Screenshot:
            saveScreenshot();
            break;
          case KeyActionKind::NextScaleMode:
            scaleMode_ = nextScaleMode(scaleMode_);
            surfaceStale_ = true;
            if (scaleChosen_) scaleChosen_(scaleMode_);
            break;
        }
      }
      return;
    default:
      return;
  }
}

void GameWindow::drawFrame(std::uint64_t frame, bool wholeUpdate) {
  {
    const PresentedScreen::Lock lock = presented_.lock();
    presented_.take(lock, drawing_);
  }
  lastLooked_ = static_cast<std::int64_t>(frame);
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (surface == nullptr) {
    surfaceStale_ = false;  // nothing to draw on until the next change or event
    return;
  }
  std::vector<PixelRect> rects =
      drawScreen(renderer_, picture_, viewOf(drawing_), font_, phasesOfFrame(frame), surface->w,
                 surface->h, scaleMode_);
  if (wholeUpdate) rects = {PixelRect{0, 0, picture_.width, picture_.height}};
  if (rects.empty()) return;  // the frame would look as the last one did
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
  wake();
  lock.lock();
  closedChanged_.wait(lock, [this] { return closed_; });
}

}  // namespace vorpax
