/*
 * Builds the window, key inbox, speaker and pacers and ties them together with callbacks that all
 * share one WindowPlatform. The program's sleeps, key waits and holds come in through the pacer
 * and turn the window's loop. The window's hooks come back the other way to change the hold, the
 * speaker and the saved settings. A stop request breaks into these waits and lets the hold go, so
 * control returns to the program.
 */
#include "window/window_platform.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "audio/program_thread_priority.h"
#include "picture/font_file.h"

namespace vorpax {

// The settings file keeps the level the window sets, on the same scale.
static_assert(kLoudestSoundLevel == kVolumeSteps);

// stop_ is declared before signals_, so it exists before the first signal can request a stop and
// outlives the signal handling.
WindowPlatform::WindowPlatform()
    : signals_([this](int signal) { stop_.request(exitCodeOfSignal(signal)); }) {}

std::unique_ptr<WindowPlatform> WindowPlatform::open(KeySink& keys, const std::string& fontPath,
                                                     OpenFailure& failure, KeyTaken taken) {
  std::unique_ptr<WindowPlatform> platform(new WindowPlatform());
  std::string error;
  // The display first: without one, ./play falls back to the terminal.
  std::unique_ptr<SdlVideo> video = SdlVideo::start(error);
  // Each early return destroys the half-built platform. Its destructor runs leaveConsole, which
  // therefore checks window_ and speaker_ for null.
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
  platform->settingsPath_ = windowSettingsPath();
  if (platform->settingsPath_) platform->settings_ = loadWindowSettings(*platform->settingsPath_);
  WindowHooks hooks;
  // The hooks keep this plain pointer. Moving the unique_ptr out to the caller does not move the
  // object, so the pointer stays good.
  WindowPlatform* self = platform.get();
  hooks.held = [self](bool held) { self->setHeld(held); };
  hooks.sound = [self](SoundLevel sound) {
    {
      // The hooks are handed over before speaker_ is made, hence the null check. The lock keeps
      // the gain change apart from a close on another thread.
      std::lock_guard lock(self->holdMutex_);
      if (self->speaker_) self->speaker_->setGain(soundGain(sound));
    }
    self->settings_.volume = sound.level;
    self->settings_.muted = sound.muted;
    self->saveSettings();
  };
  hooks.programWait = &platform->programWait_;
  hooks.startSound = SoundLevel{std::clamp(platform->settings_.volume, 0, kLoudestSoundLevel),
                                platform->settings_.muted};
  platform->window_ =
      GameWindow::open(std::move(video), std::move(*font), inbox, stop, error, std::move(hooks));
  if (!platform->window_) {
    failure = {kExitNoDisplay, "the window did not open (" + error + ")"};
    return nullptr;
  }
  platform->window_->useScaleMode(platform->settings_.scale, [self](ScaleMode mode) {
    self->settings_.scale = mode;
    self->saveSettings();
  });
  // A window has no bell of its own: the beep is the speaker's.
  platform->speaker_ = std::make_unique<AudioSpeaker>(nullptr);
  // A sound hook called before the speaker existed set no gain, so the first gain is read from the
  // window.
  platform->speaker_->setGain(soundGain(platform->window_->sound()));
  platform->beeper_ = std::make_unique<BeepingSpeaker>(*platform->speaker_);
  PacerWorld world;
  world.now = [] { return std::chrono::steady_clock::now(); };
  world.waitForKey = [&inbox](std::chrono::nanoseconds timeout) {
    return inbox.waitForEvent(timeout);
  };
  world.takeKeys = keyHandOver(inbox, keys, std::move(taken));
  endWithStop(world, stop, inbox);
  // The program runs on the window's thread: its waits turn the window's loop,
  // which takes the window's events (the keys among them) and draws meanwhile.
  world.sleepUntil = [self](PacerTime t) {
    // The turns end early on a stop, and the throw then carries it out through the program's
    // sleep.
    self->turnLoopUntil(t);
    self->stop_.throwIfRequested();
  };
  inbox.turnWhileWaiting([self](std::chrono::nanoseconds longest) { self->turnLoop(longest); });
  // A stop may find the program in a key wait, in a hold or inside a turn of the loop, and each
  // needs its own release.
  stop.setWake([self] {
    self->inbox_->interrupt();
    self->setHeld(false);
    self->window_->wakeLoop();  // a stop from another thread (a signal) ends a turn's wait
  });
  world.waitWhileHeld = [self] {
    while (self->hold_.held() && !self->stop_.requested())
      self->turnLoop(kLongestTurn);
  };
  world.heldBefore = [self](PacerTime t) { return self->hold_.heldBefore(t); };
  // Each pacer holds a reference to the one before it, so they are built from the inside out. The
  // members' declaration order destroys the wrappers first.
  platform->livePacer_ = std::make_unique<LivePacer>(std::move(world));
  platform->pacer_ = std::make_unique<StoppingPacer>(*platform->livePacer_, stop);
  platform->waitNoting_ =
      std::make_unique<WaitNotingPacer>(*platform->pacer_, platform->programWait_);
  return platform;
}

void WindowPlatform::saveSettings() {
  if (!settingsPath_) return;
  std::string cause;
  // The write comes first in the condition, so later changes are still tried after a failure, and
  // only the message is held back.
  if (saveWindowSettings(*settingsPath_, settings_, cause) || settingsFailureTold_) return;
  settingsFailureTold_ = true;
  std::fprintf(stderr, "vorpax-window: the settings are not kept in %s: %s\n",
               settingsPath_->c_str(), cause.c_str());
}

WindowPlatform::~WindowPlatform() {
  leaveConsole();
  // The wake callback captures this object, so it is taken out before the members go.
  stop_.setWake(nullptr);
}

void WindowPlatform::setHeld(bool held) {
  std::lock_guard lock(holdMutex_);
  // After a stop, even setHeld(true) lets go, so a late pause cannot hold the ending program. The
  // hold and the speaker change under one lock and stay in step.
  const bool holding = held && !stop_.requested();
  hold_.setHeld(holding, std::chrono::steady_clock::now());
  if (speaker_) speaker_->setHeld(holding);
}

void WindowPlatform::turnLoop(std::chrono::nanoseconds longest) {
  // A deadline already passed gives a negative wait, which becomes 0: the turn still runs but does
  // not wait.
  window_->step(
      std::clamp<std::chrono::nanoseconds>(longest, std::chrono::nanoseconds(0), kLongestTurn));
}

void WindowPlatform::turnLoopUntil(PacerTime t) {
  // At least one turn runs even when t has passed, so a program that is behind time still has its
  // window served. If t is 3 ms off and an event ends the turn after 1 ms, the next waits at most
  // about 2 ms.
  do {
    turnLoop(t - std::chrono::steady_clock::now());
  } while (!stop_.requested() && std::chrono::steady_clock::now() < t);
}

int WindowPlatform::runProgram(const std::function<int()>& program) {
  raiseProgramThreadPriority();
  const int exitCode = program();
  // An exception from the program skips this call, and the destructor then does the closing.
  leaveConsole();
  return exitCode;
}

void WindowPlatform::leaveConsole() {
  {
    // The lock ends before the window closes, because the window's hooks take the same mutex and
    // it is not recursive.
    std::lock_guard lock(holdMutex_);
    if (speaker_) speaker_->close();
  }
  if (window_) window_->close();
  signals_.restoreMask();
}

}  // namespace vorpax
