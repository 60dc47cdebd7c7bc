#pragma once
// The console: the services the game is written against, and the platform
// they are shown on. One Console exists for the whole run.

#include "console/command_line.h"
#include "console/keyboard.h"
#include "console/output_file.h"
#include "console/random.h"
#include "console/sound.h"
#include "console/text_screen.h"
#include "platform/display.h"
#include "platform/pacer.h"
#include "platform/program_clock.h"
#include "platform/speaker.h"
#include "platform/system.h"

namespace vorpax {

struct Platform {
  Display& display;
  Speaker& speaker;
  Pacer& pacer;
  System* system = nullptr;  // told when the console is left; none in unit tests
};

struct Console {
  explicit Console(Platform p) : platform(p) {}

  Platform platform;
  TextScreen screen;
  Keyboard keyboard;
  ToneEngine tones;
  RandomSource random;
  OutputFiles files;
  // Set by main from its argv (console.commandLine = commandLineFrom(argc, argv));
  // the hand-over to another program passes it on.
  CommandLine commandLine;
  ProgramTicks now = 0;       // program time
  ProgramTicks deadline = 0;  // when the pacer is next consulted
};

// Shows the screen on the display.
void present(Console& console);
// Consults the pacer: program time has reached the deadline.
void reachDeadline(Console& console);

// Advances program time by the given ticks (the pacer is consulted on the way).
inline void advanceTime(Console& console, ProgramTicks ticks) {
  console.now += ticks;
  if (console.now >= console.deadline) reachDeadline(console);
}
// Advances program time to t, if it is later.
void advanceTimeTo(Console& console, ProgramTicks t);

// The trap check between two steps of the program: the program time of one step
// passes, then any due handler is entered.
inline void trapCheck(Console& console) {
  advanceTime(console, kTicksPerTrapCheck);
  checkTraps(console.keyboard);
}

// The key reads. pollKey never waits (an empty queue lets the pacer idle once);
// waitKey waits for one key and returns its character, or code 0.
Text pollKey(Console& console);
Text waitKey(Console& console);
// The next key for a reader that waits (line input), taken when one is there.
QueuedKey nextKey(Console& console, IdleKind kind);

}  // namespace vorpax
