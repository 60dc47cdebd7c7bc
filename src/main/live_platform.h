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
#include "live/live_pacer.h"
#include "platform/key_event.h"
#include "platform/platform.h"
#include "posix/posix_files.h"
#include "posix/posix_system.h"
#include "terminal/live_display.h"
#include "terminal/terminal_probe.h"
#include "terminal/terminal_reader.h"
#include "terminal/terminal_session.h"

namespace vorpax {

// Blocks until the key queue holds a key or the timeout passes; true when it holds one.
using KeyWait = std::function<bool(std::chrono::nanoseconds)>;

// Between the terminal's reader and the keyboard: drops the keys typed while the
// program is held, and ends the pacer's key wait at every key event, a trap
// key's press too (which the key queue never holds).
class HeldKeys final : public KeySink {
 public:
  HeldKeys(KeySink& keys, KeyWait queueHoldsKey, const ProgramHold& hold)
      : keys_(keys), queueHoldsKey_(std::move(queueHoldsKey)), hold_(hold) {}
  void keyDown(const KeyEvent& event) override;
  // Blocks until the key queue holds a key, a key event comes or the timeout
  // passes; true when the queue holds a key.
  bool waitForKey(std::chrono::nanoseconds timeout);

 private:
  KeySink& keys_;
  KeyWait queueHoldsKey_;
  const ProgramHold& hold_;
  std::mutex mutex_;
  std::condition_variable keyEvent_;
  std::uint64_t events_ = 0;  // guarded by mutex_
};

class LivePlatform final : public Frontend {
 public:
  // Takes over the terminal, asks it what it can do and opens the audio. Keys go
  // to `keys` once the terminal has answered; the pacer waits for them with
  // `waitForKey`. Fails (empty, the reason in `error`) when there is no terminal.
  static std::unique_ptr<LivePlatform> open(KeySink& keys, KeyWait waitForKey, std::string& error);
  ~LivePlatform() override;  // leaveConsole()

  Platform platform() { return Platform{*display_, *speaker_, *pacer_, files_, system_, *this}; }
  bool audible() const { return speaker_->audible(); }
  TerminalCaps caps() const { return caps_; }

  // Stops the sound, the display and the input, and puts the terminal back.
  void leaveConsole() override;

 private:
  LivePlatform() = default;
  void probe();

  ProgramHold hold_;
  std::unique_ptr<HeldKeys> heldKeys_;
  std::unique_ptr<TerminalSession> session_;
  std::unique_ptr<AudioSpeaker> speaker_;
  std::unique_ptr<TerminalReader> reader_;
  std::unique_ptr<LiveDisplay> display_;
  std::atomic<LiveDisplay*> redrawTarget_{nullptr};
  std::unique_ptr<LivePacer> pacer_;
  PosixFiles files_;
  PosixSystem system_;
  TerminalCaps caps_;

  std::mutex probeMutex_;
  std::condition_variable probeAnswered_;
  ProbeAnswers answers_;  // guarded by probeMutex_
};

}  // namespace vorpax
