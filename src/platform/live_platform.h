#pragma once
// Everything the live game runs on, put together: the terminal session, its
// input thread, the display and the pacer, and the speaker. It is also the
// system side of the run's end: leaveConsole stops it all and puts the terminal
// back.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/audio_speaker.h"
#include "platform/live_display.h"
#include "platform/live_pacer.h"
#include "platform/system.h"
#include "platform/terminal_probe.h"
#include "platform/terminal_reader.h"
#include "platform/terminal_session.h"

namespace vorpax {

// Holds the keys that come before the keyboard exists, then passes them on.
// Keys that come before `open` were typed before the game had taken the
// terminal over and asked it (the shell's Enter among them): they are dropped.
class KeyHolder final : public KeySink {
 public:
  void keyDown(const KeyEvent& event) override;
  // Keys from now on are held for the keyboard; those until now were dropped.
  void open();
  void attach(KeySink& target);

 private:
  std::mutex mutex_;
  bool open_ = false;
  KeySink* target_ = nullptr;
  std::vector<KeyEvent> held_;
};

class LivePlatform final : public System {
 public:
  // Takes over the terminal, asks it what it can do and opens the audio.
  // Fails (empty, the reason in `error`) when there is no terminal.
  static std::unique_ptr<LivePlatform> open(std::string& error);
  ~LivePlatform() override;  // leaveConsole()

  Display& display() { return *display_; }
  Speaker& speaker() { return *speaker_; }
  Pacer& pacer() { return *pacer_; }
  // Keys go to `keys` from now on (with those typed before), and the pacer
  // waits for keys with `waitForKey` (the keyboard's own wait). Called on the
  // program's thread before the program starts.
  void attachKeyboard(KeySink& keys, std::function<bool(std::chrono::nanoseconds)> waitForKey);

  bool audible() const { return speaker_->audible(); }
  TerminalCaps caps() const { return caps_; }

  // Stops the sound, the display and the input, and puts the terminal back.
  void leaveConsole() override;

 private:
  LivePlatform() = default;
  void probe();

  std::unique_ptr<TerminalSession> session_;
  std::unique_ptr<AudioSpeaker> speaker_;
  KeyHolder keys_;
  std::unique_ptr<TerminalReader> reader_;
  std::unique_ptr<LiveDisplay> display_;
  std::atomic<LiveDisplay*> redrawTarget_{nullptr};
  std::unique_ptr<LivePacer> pacer_;
  std::function<bool(std::chrono::nanoseconds)> waitForKey_;  // the program's thread only
  TerminalCaps caps_;

  std::mutex probeMutex_;
  std::condition_variable probeAnswered_;
  ProbeAnswers answers_;  // guarded by probeMutex_
};

}  // namespace vorpax
