#pragma once
// A live frontend as a native program runs it: the terminal or the window,
// opened for a run. Its platform goes to the console; the keys the player types
// wait in its inbox for the pacer (a replay watches them for the player's end);
// its RunStop ends the run from outside, through the program; its live pacer
// may pace the program by changes; and it runs the program, on the thread
// that opened it.

#include <functional>
#include <memory>
#include <string>

#include "live/key_inbox.h"
#include "live/live_pacer.h"
#include "live/run_stop.h"
#include "platform/key_event.h"
#include "platform/platform.h"

namespace vorpax {

class LiveFrontend : public Frontend {
 public:
  virtual Platform platform() = 0;
  virtual KeyInbox& keyInbox() = 0;
  virtual RunStop& runStop() = 0;
  // The pacer inside platform()'s, which a run may have pace by changes.
  virtual LivePacer& livePacer() = 0;
  // Whether its speaker's tones are heard (an audio device was found).
  virtual bool audible() const = 0;
  // Runs the program to its end on this thread and returns its exit code (a
  // frontend's loop on this thread turns in the program's waits meanwhile).
  virtual int runProgram(const std::function<int()>& program) = 0;
};

// Why a frontend did not open, as its program reports it.
struct OpenFailure {
  int exitCode = 1;
  std::string message;  // one line
};

// Opens a live frontend whose keys go to `keys` and are each told to `taken`
// (which may be empty); nothing, and why in `failure`, when it cannot.
using OpenLiveFrontend = std::function<std::unique_ptr<LiveFrontend>(KeySink& keys, KeyTaken taken,
                                                                     OpenFailure& failure)>;

}  // namespace vorpax
