#pragma once
// Everything the window game runs on, put together: the window (SDL2 video,
// keys and the picture), the real-time pacer, the speaker with its beep, and
// the files and programs of the operating system. The program runs on the
// thread that opened the window, and the window's loop turns in the program's
// waits (the pacer's sleeps, its waits for a key, a hold): one thread wakes
// for a frame, which the program's present draws at once. Keys are handed to
// the program at its deadlines and waits, as the loop took them meanwhile. As
// the frontend it also ends the run: leaveConsole closes the sound and the
// window, so that a program handed over to finds neither open.
//
// While the window holds the program (paused, or without the focus) the
// pacer holds it as the terminal's does, and the speaker stands still.
//
// The player's settings (window_settings.h) are read as the window opens and
// written again when the player changes one with the window's keys.
//
// Closing the window (or its destruction from outside) and the signals that
// end a process from outside (SIGTERM, SIGINT, SIGHUP, taken on a thread of
// their own) request the stop: the run ends through the program, with exit
// code 0 for the closed window and 128 + the signal's number for a signal.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "audio/audio_speaker.h"
#include "audio/beeping_speaker.h"
#include "live/key_inbox.h"
#include "live/live_frontend.h"
#include "live/live_pacer.h"
#include "live/run_stop.h"
#include "platform/platform.h"
#include "posix/ending_signals.h"
#include "posix/posix_files.h"
#include "posix/posix_system.h"
#include "window/game_window.h"
#include "window/wait_noting_pacer.h"
#include "window/window_settings.h"

namespace vorpax {

// vorpax-window's exit code when no display can be opened (sysexits' "service
// unavailable"): ./play then starts the game in the terminal.
inline constexpr int kExitNoDisplay = 69;
// ... and when the console font is missing or unreadable.
inline constexpr int kExitNoFont = 1;

class WindowPlatform final : public LiveFrontend {
 public:
  // Takes the ending signals (before any other thread starts, so that every
  // thread inherits their block), opens the display, loads the font from
  // `fontPath` and opens the window and the audio. Keys go to `keys`, handed
  // over by the pacer on the program's thread, and each is told to `taken`
  // (which may be empty). Nothing, and why in `failure`, when it cannot.
  static std::unique_ptr<WindowPlatform> open(KeySink& keys, const std::string& fontPath,
                                              OpenFailure& failure, KeyTaken taken = {});
  ~WindowPlatform() override;  // leaveConsole()

  Platform platform() override {
    return Platform{*window_, *beeper_, *waitNoting_, files_, system_, *this};
  }
  bool audible() const override { return speaker_->audible(); }
  AudioSpeaker& speaker() { return *speaker_; }
  // Whether the pacer holds the program now.
  bool held() const { return hold_.held(); }
  GameWindow& window() { return *window_; }
  // The window's key events, before the pacer hands them on.
  KeyInbox& keyInbox() override { return *inbox_; }
  RunStop& runStop() override { return stop_; }
  LivePacer& livePacer() override { return *livePacer_; }
  // The program on this thread, the window's, at a high priority where the
  // system grants one: it turns the window's loop in its waits. The window is
  // closed when it ends.
  int runProgram(const std::function<int()>& program) override;
  // Closes the audio and the window (from any thread, once), and puts back the
  // signal mask the run found.
  void leaveConsole() override;

 private:
  WindowPlatform();
  // From the window's loop: the program held or let go. A stop lets it go for
  // good, so that the program's thread takes the stop.
  void setHeld(bool held);
  // One turn of the window's loop, waiting at most `longest` for an event or
  // the next frame.
  void turnLoop(std::chrono::nanoseconds longest);
  // Turns the loop until real time reaches t or a stop is requested.
  void turnLoopUntil(PacerTime t);
  // A turn that waits for nothing in particular still ends now and then.
  static constexpr std::chrono::milliseconds kLongestTurn{std::chrono::hours(1)};

  RunStop stop_;
  EndingSignals signals_;
  std::unique_ptr<KeyInbox> inbox_;
  std::unique_ptr<GameWindow> window_;
  std::unique_ptr<AudioSpeaker> speaker_;
  std::unique_ptr<BeepingSpeaker> beeper_;
  std::unique_ptr<LivePacer> livePacer_;
  std::unique_ptr<StoppingPacer> pacer_;
  std::atomic<ProgramWait> programWait_{ProgramWait::None};
  std::unique_ptr<WaitNotingPacer> waitNoting_;
  // One change of the hold at a time (the window's or the stop's), and the
  // window's settings of the speaker kept apart from its closing.
  std::mutex holdMutex_;
  ProgramHold hold_;
  PosixFiles files_;
  PosixSystem system_;
  std::optional<std::string> settingsPath_;  // none without a home directory
  WindowSettings settings_;
  // Writes settings_ to its file; a failure is told on standard error once.
  void saveSettings();
  bool settingsFailureTold_ = false;
};

}  // namespace vorpax
