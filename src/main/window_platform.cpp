/*
 * Puts a windowed run together and takes it down again. `open` starts the display, reads the font,
 * then joins inbox, window, sound and pacer; a step that fails fills `failure` and returns null.
 * The window, the pacers and the key wait share one RunStop, whose wake callback reaches into the
 * inbox, so the teardown must detach it.
 */
#include "main/window_platform.h"

#include <chrono>
#include <mutex>

#include "picture/font_file.h"

namespace vorpax {

WindowPlatform::WindowPlatform(RunStop& stop, const EndingSignals& signals)
    : stop_(stop), signals_(signals) {}

std::unique_ptr<WindowPlatform> WindowPlatform::open(KeySink& keys, RunStop& stop,
                                                     const EndingSignals& signals,
                                                     const std::string& fontPath,
                                                     WindowOpenFailure& failure, KeyTaken taken) {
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
  // The private constructor rules out make_unique. From here on an early return runs the
  // destructor, which restores the signal mask and removes the wake callback.
  std::unique_ptr<WindowPlatform> platform(new WindowPlatform(stop, signals));
  platform->inbox_ = std::make_unique<KeyInbox>();
  KeyInbox& inbox = *platform->inbox_;
  // A stop wakes the program's thread out of a wait for a key.
  stop.setWake([&inbox] { inbox.interrupt(); });
  platform->window_ = GameWindow::open(std::move(video), std::move(*font), inbox, stop, error);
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
  world.waitForKey = [&inbox, &stop](std::chrono::nanoseconds timeout) {
    const bool waiting = inbox.waitForEvent(timeout);
    // Tested after the wait, since a stop can end it without a key. The exception carries the exit
    // code out of the program's code.
    if (stop.requested()) throw RunStopped{stop.exitCode()};
    return waiting;
  };
  world.takeKeys = keyHandOver(inbox, keys, std::move(taken));
  platform->livePacer_ = std::make_unique<LivePacer>(std::move(world));
  platform->pacer_ = std::make_unique<StoppingPacer>(*platform->livePacer_, stop);
  return platform;
}

WindowPlatform::~WindowPlatform() {
  leaveConsole();
  // The callback holds a reference to `*inbox_`, so it has to go before the members are destroyed.
  stop_.setWake(nullptr);
}

void WindowPlatform::leaveConsole() {
  // Both pointers are still null when `open` gives up because the window failed.
  if (speaker_) speaker_->close();
  if (window_) window_->close();
  signals_.restoreMask();
}

}  // namespace vorpax
