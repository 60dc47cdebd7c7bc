#pragma once
// Everything the window game runs on, put together: the window (SDL2 video,
// keys and the picture), the real-time pacer, the speaker with its beep, and
// the files and programs of the operating system. The window's loop runs on
// the thread that opened it; the program runs on another. As the frontend it
// also ends the run: leaveConsole closes the sound and the window, so that a
// program handed over to finds neither open.

#include <memory>
#include <string>

#include "audio/audio_speaker.h"
#include "audio/beeping_speaker.h"
#include "console/keyboard.h"
#include "live/key_inbox.h"
#include "live/live_pacer.h"
#include "platform/platform.h"
#include "posix/posix_files.h"
#include "posix/posix_system.h"
#include "window/ending_signals.h"
#include "window/game_window.h"
#include "window/run_stop.h"

namespace vorpax {

// vorpax-window's exit code when no display can be opened (sysexits' "service
// unavailable"): ./play then starts the game in the terminal.
inline constexpr int kExitNoDisplay = 69;
// ... and when the console font is missing or unreadable.
inline constexpr int kExitNoFont = 1;

struct WindowOpenFailure {
  int exitCode = 0;
  std::string message;  // one line
};

class WindowPlatform final : public Frontend {
 public:
  // Opens the display, loads the font from `fontPath` and opens the window
  // and the audio. Closing the window or a stop request ends the run; keys go
  // to `keys`, handed over by the pacer on the program's thread, and each is
  // told to `taken` (which may be empty). Nothing, and why in `failure`, when
  // it cannot.
  static std::unique_ptr<WindowPlatform> open(KeySink& keys, RunStop& stop,
                                              const EndingSignals& signals,
                                              const std::string& fontPath,
                                              WindowOpenFailure& failure, KeyTaken taken = {});
  ~WindowPlatform() override;  // leaveConsole()

  Platform platform() { return Platform{*window_, *beeper_, *pacer_, files_, system_, *this}; }
  bool audible() const { return speaker_->audible(); }
  GameWindow& window() { return *window_; }
  // The window's key events, before the pacer hands them on.
  KeyInbox& keyInbox() { return *inbox_; }

  // The window's loop, on the thread that opened it, until the window is closed.
  void run() { window_->run(); }
  // Closes the audio and the window (from any thread, once), and puts back the
  // signal mask the run found.
  void leaveConsole() override;

 private:
  WindowPlatform(RunStop& stop, const EndingSignals& signals);

  RunStop& stop_;
  const EndingSignals& signals_;
  std::unique_ptr<KeyInbox> inbox_;
  std::unique_ptr<GameWindow> window_;
  std::unique_ptr<AudioSpeaker> speaker_;
  std::unique_ptr<BeepingSpeaker> beeper_;
  std::unique_ptr<LivePacer> livePacer_;
  std::unique_ptr<StoppingPacer> pacer_;
  PosixFiles files_;
  PosixSystem system_;
};

}  // namespace vorpax
