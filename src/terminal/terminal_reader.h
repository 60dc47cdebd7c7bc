#pragma once
// The input thread: reads the terminal, decodes its bytes and delivers the key
// events to its key sink (the frontend's KeyInbox, from which the pacer hands
// them to the keyboard on the program's thread) and the replies to whoever
// asked the terminal. It is
// also the thread that takes the outside signals (see terminal_restore.h):
// their handlers write the signal's number to its wake pipe, since a signal
// handler can only write a byte, and it hands each on.

#include <atomic>
#include <functional>
#include <thread>

#include "platform/key_event.h"
#include "terminal/terminal_input.h"
#include "terminal/terminal_reply.h"

namespace vorpax {

struct ReaderHandlers {
  std::function<void(const TerminalReply&)> reply;
  std::function<void()> resized;       // SIGWINCH
  std::function<void(int)> signalled;  // every other outside signal, on the reader's thread
  std::function<void()> hungUp;        // end of input: the terminal is gone
};

class TerminalReader {
 public:
  // Starts reading fd on a thread of its own, the outside signals blocked
  // there; keys go to `keys`.
  TerminalReader(int fd, KeySink& keys, ReaderHandlers handlers);
  ~TerminalReader();  // stop()
  TerminalReader(const TerminalReader&) = delete;
  TerminalReader& operator=(const TerminalReader&) = delete;

  // Ends the thread and waits for it; later calls do nothing.
  void stop();

  // Keys go to `keys` from now on. Until then they are dropped: they were
  // typed before the game had taken the terminal over and asked it (the shell's
  // Enter among them) and belong to no screen of the game.
  void acceptKeys() { acceptingKeys_.store(true); }

 private:
  void run();
  void readUntilDone();
  void deliver();
  bool takeWakeBytes();  // false when told to stop

  int fd_;
  KeySink& keys_;
  std::atomic<bool> acceptingKeys_{false};
  ReaderHandlers handlers_;
  int wakeRead_ = -1;
  int wakeWrite_ = -1;
  // The arrows of a terminal cannot be told apart from the keypad's unless the
  // kitty protocol reports them, and most players have no keypad at all: so
  // every arrow acts as the trap keys, also where the kitty protocol could tell
  // them apart (keypadDistinguished stays false).
  TerminalInputDecoder decoder_;
  std::vector<KeyEvent> keyBuffer_;
  std::vector<TerminalReply> replyBuffer_;
  std::thread thread_;
};

}  // namespace vorpax
