#include "window/window_platform.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "picture/font_file.h"

namespace vorpax {

WindowPlatform::WindowPlatform()
    : signals_([this](int signal) { stop_.request(exitCodeOfSignal(signal)); }) {}

std::unique_ptr<WindowPlatform> WindowPlatform::open(KeySink& keys, const std::string& fontPath,
                                                     OpenFailure& failure, KeyTaken taken) {
  std::unique_ptr<WindowPlatform> platform(new WindowPlatform());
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
  RunStop& stop = platform->stop_;
  platform->inbox_ = std::make_unique<KeyInbox>();
  KeyInbox& inbox = *platform->inbox_;
  platform->window_ = GameWindow::open(std::move(video), std::move(*font), inbox, stop, error);
  if (!platform->window_) {
    failure = {kExitNoDisplay, "the window did not open (" + error + ")"};
    return nullptr;
  }
  platform->settingsPath_ = windowSettingsPath();
  if (platform->settingsPath_) platform->settings_ = loadWindowSettings(*platform->settingsPath_);
  WindowPlatform* self = platform.get();
  platform->window_->useScaleMode(platform->settings_.scale, [self](ScaleMode mode) {
    self->settings_.scale = mode;
    self->saveSettings();
  });
  // A window has no bell of its own: the beep is the speaker's.
  platform->speaker_ = std::make_unique<AudioSpeaker>(nullptr);
  platform->beeper_ = std::make_unique<BeepingSpeaker>(*platform->speaker_);
  PacerWorld world;
  world.now = [] { return std::chrono::steady_clock::now(); };
  world.waitForKey = [&inbox](std::chrono::nanoseconds timeout) {
    return inbox.waitForEvent(timeout);
  };
  world.takeKeys = keyHandOver(inbox, keys, std::move(taken));
  endWithStop(world, stop, inbox);
  platform->livePacer_ = std::make_unique<LivePacer>(std::move(world));
  platform->pacer_ = std::make_unique<StoppingPacer>(*platform->livePacer_, stop);
  return platform;
}

void WindowPlatform::saveSettings() {
  if (!settingsPath_) return;
  std::string cause;
  if (saveWindowSettings(*settingsPath_, settings_, cause) || settingsFailureTold_) return;
  settingsFailureTold_ = true;
  std::fprintf(stderr, "vorpax-window: the settings are not kept in %s: %s\n",
               settingsPath_->c_str(), cause.c_str());
}

WindowPlatform::~WindowPlatform() {
  leaveConsole();
  stop_.setWake(nullptr);
}

int WindowPlatform::runProgram(const std::function<int()>& program) {
  int exitCode = 0;
  std::thread thread([&] {
    exitCode = program();
    leaveConsole();  // the loop ends with the window
  });
  window_->run();
  thread.join();
  return exitCode;
}

void WindowPlatform::leaveConsole() {
  if (speaker_) speaker_->close();
  if (window_) window_->close();
  signals_.restoreMask();
}

}  // namespace vorpax
