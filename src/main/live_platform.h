#pragma once
// Everything the terminal game runs on, put together: the terminal session, its
// input thread, the display, the real-time pacer, the speaker, and the files
// and programs of the operating system. As the frontend it also ends the run:
// leaveConsole stops it all and puts the terminal back.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "audio/audio_speaker.h"
#include "live/key_inbox.h"
#include "live/live_pacer.h"
#include "platform/key_event.h"
#include "platform/platform.h"
#include "posix/posix_files.h"
#include "posix/posix_system.h"
#include "terminal/terminal_display.h"
#include "terminal/terminal_probe.h"
#include "terminal/terminal_reader.h"
#include "terminal/terminal_session.h"

namespace vorpax {

class LivePlatform final : public Frontend {
 public:
  // Takes over the terminal, asks it what it can do and opens the audio. Keys
  // typed once the terminal has answered go to `keys`, handed over by the pacer
  // on the program's thread, and each is told to `taken` (which may be empty).
  // Fails (empty, the reason in `error`) when there is no terminal.
  static std::unique_ptr<LivePlatform> open(KeySink& keys, KeyTaken taken, std::string& error);
  ~LivePlatform() override;  // leaveConsole()

  Platform platform() { return Platform{*display_, *speaker_, *pacer_, files_, system_, *this}; }
  bool audible() const { return speaker_->audible(); }
  // The terminal's key events, before the pacer hands them on.
  KeyInbox& keyInbox() { return *inbox_; }
  TerminalCaps caps() const { return caps_; }

  // Stops the sound, the display and the input, and puts the terminal back.
  void leaveConsole() override;

 private:
  LivePlatform() = default;
  void probe();

  ProgramHold hold_;
  std::unique_ptr<KeyInbox> inbox_;
  std::unique_ptr<TerminalSession> session_;
  std::unique_ptr<AudioSpeaker> speaker_;
  std::unique_ptr<TerminalReader> reader_;
  std::unique_ptr<TerminalDisplay> display_;
  std::atomic<TerminalDisplay*> redrawTarget_{nullptr};
  std::unique_ptr<LivePacer> pacer_;
  PosixFiles files_;
  PosixSystem system_;
  TerminalCaps caps_;

  std::mutex probeMutex_;
  std::condition_variable probeAnswered_;
  ProbeAnswers answers_;  // guarded by probeMutex_
};

}  // namespace vorpax
