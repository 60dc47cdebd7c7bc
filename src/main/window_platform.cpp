#include "main/window_platform.h"

#include <chrono>
#include <mutex>

#include "picture/font_file.h"

namespace vorpax {

WindowPlatform::WindowPlatform(Keyboard& keyboard, RunStop& stop, const EndingSignals& signals)
    : keyboard_(keyboard), stop_(stop), signals_(signals) {}

std::unique_ptr<WindowPlatform> WindowPlatform::open(Keyboard& keyboard, RunStop& stop,
                                                     const EndingSignals& signals,
                                                     const std::string& fontPath,
                                                     WindowOpenFailure& failure) {
  std::string error;
  // The display first: without one, ./play falls back to the terminal.
  std::unique_ptr<SdlVideo> video = SdlVideo::start(error);
  if (!video) {
    failure = {kExitNoDisplay, "no display to open a window on (" + error + ")"};
    return nullptr;
  }
  std::optional<CodePageFont> font = loadCodePageFont(fontPath, error);
  if (!font) {
    failure = {kExitNoFont, "the console font is missing (" + error +
                                "): install the Debian package " + kConsoleFontPackage};
    return nullptr;
  }
  std::unique_ptr<WindowPlatform> platform(new WindowPlatform(keyboard, stop, signals));
  // A stop wakes the program's thread out of a wait for a key.
  stop.setWake([&keyboard] {
    { std::lock_guard lock(keyboard.queueMutex); }
    keyboard.keyArrived.notify_all();
  });
  platform->window_ = GameWindow::open(std::move(video), std::move(*font), keyboard, stop, error);
  if (!platform->window_) {
    failure = {kExitNoDisplay, "the window did not open (" + error + ")"};
    return nullptr;
  }
  // A window has no bell of its own: the beep is the speaker's.
  platform->speaker_ = std::make_unique<AudioSpeaker>(nullptr);
  platform->beeper_ = std::make_unique<BeepingSpeaker>(*platform->speaker_);
  PacerWorld world;
  world.now = [] { return std::chrono::steady_clock::now(); };
  world.sleepUntil = [&stop](PacerTime t) { stop.sleepUntil(t); };
  world.waitForKey = [&keyboard, &stop](std::chrono::nanoseconds timeout) {
    std::unique_lock lock(keyboard.queueMutex);
    keyboard.keyArrived.wait_for(lock, timeout,
                                 [&] { return !keyboard.queue.empty() || stop.requested(); });
    if (stop.requested()) throw RunStopped{stop.exitCode()};
    return !keyboard.queue.empty();
  };
  platform->livePacer_ = std::make_unique<LivePacer>(std::move(world));
  platform->pacer_ = std::make_unique<StoppingPacer>(*platform->livePacer_, stop);
  return platform;
}

WindowPlatform::~WindowPlatform() {
  leaveConsole();
  stop_.setWake(nullptr);
}

void WindowPlatform::leaveConsole() {
  if (speaker_) speaker_->close();
  if (window_) window_->close();
  signals_.restoreMask();
}

}  // namespace vorpax
