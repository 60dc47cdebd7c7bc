#pragma once
// Everything the terminal game runs on, put together: the terminal session, its
// input thread, the display, the real-time pacer, the speaker, and the files
// and programs of the operating system. As the frontend it also ends the run:
// leaveConsole stops it all and puts the terminal back.
//
// A stop request (runStop) ends the run through the program, as in every live
// frontend. The signals from outside do not wait for the program: the input
// thread takes them (SIGTSTP, SIGCONT and SIGWINCH as well) and one that ends
// the process puts the terminal back and ends it at once, since a terminal
// that takes no bytes could otherwise hold the end forever.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "audio/audio_speaker.h"
#include "live/key_inbox.h"
#include "live/live_frontend.h"
#include "live/live_pacer.h"
#include "live/run_stop.h"
#include "platform/key_event.h"
#include "platform/platform.h"
#include "posix/posix_files.h"
#include "posix/posix_system.h"
#include "terminal/terminal_display.h"
#include "terminal/terminal_probe.h"
#include "terminal/terminal_reader.h"
#include "terminal/terminal_session.h"

namespace vorpax {

// The terminal game's exit code when there is no terminal to play in.
inline constexpr int kExitNoTerminal = 1;

class TerminalPlatform final : public LiveFrontend {
 public:
  // Takes over the terminal, asks it what it can do and opens the audio. Keys
  // typed once the terminal has answered go to `keys`, handed over by the pacer
  // on the program's thread, and each is told to `taken` (which may be empty).
  // Fails (empty, the reason in `error`) when there is no terminal.
  static std::unique_ptr<TerminalPlatform> open(KeySink& keys, KeyTaken taken, std::string& error);
  ~TerminalPlatform() override;  // leaveConsole()

  Platform platform() override {
    return Platform{*display_, *speaker_, *pacer_, files_, system_, *this};
  }
  bool audible() const override { return speaker_->audible(); }
  // The terminal's key events, before the pacer hands them on.
  KeyInbox& keyInbox() override { return *inbox_; }
  RunStop& runStop() override { return stop_; }
  LivePacer& livePacer() override { return *livePacer_; }
  // On this thread (the terminal's loops have threads of their own), at a
  // high priority where the system grants one.
  int runProgram(const std::function<int()>& program) override;
  TerminalCaps caps() const { return caps_; }

  // Stops the sound, the display and the input, and puts the terminal back.
  void leaveConsole() override;

 private:
  TerminalPlatform() = default;
  void probe();

  ProgramHold hold_;
  RunStop stop_;
  std::unique_ptr<KeyInbox> inbox_;
  std::unique_ptr<TerminalSession> session_;
  std::unique_ptr<AudioSpeaker> speaker_;
  std::unique_ptr<TerminalReader> reader_;
  std::unique_ptr<TerminalDisplay> display_;
  std::atomic<TerminalDisplay*> redrawTarget_{nullptr};
  std::unique_ptr<LivePacer> livePacer_;
  std::unique_ptr<StoppingPacer> pacer_;
  PosixFiles files_;
  PosixSystem system_;
  TerminalCaps caps_;

  std::mutex probeMutex_;
  std::condition_variable probeAnswered_;
  ProbeAnswers answers_;  // guarded by probeMutex_
};

// The terminal game's frontend, for the native run; without a terminal it
// fails with exit code 1.
std::unique_ptr<LiveFrontend> openTerminalFrontend(KeySink& keys, KeyTaken taken,
                                                   OpenFailure& failure);

}  // namespace vorpax
