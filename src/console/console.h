#pragma once
// The console: the services the game is written against, and the platform
// they are shown on. One Console exists for the whole run.

#include "console/command_line.h"
#include "console/keyboard.h"
#include "console/output_file.h"
#include "console/random.h"
#include "console/sound.h"
#include "console/text_screen.h"
#include "platform/platform.h"
#include "platform/program_clock.h"

namespace vorpax {

// The keyboard exists before the console and its platform, since the platform
// delivers keys into it from the start:
//
//   Keyboard keyboard;
//   HeadlessPlatform headless{keyboard};
//   Console console{headless.platform(), keyboard};
struct Console {
  Console(Platform p, Keyboard& k) : platform(p), keyboard(k), files(p.files) {}
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  Platform platform;
  TextScreen screen;
  Keyboard& keyboard;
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

// Program time of one trap check, the unit step of the game's pace. The game has
// no clock of its own: a pass of the game cycle is some ninety trap checks, so
// this constant alone sets how fast play runs. A keyless game (125 passes,
// measured at about 11 000 checks) should last about 30 seconds, which gives
// 2.7 ms a check. The laser's dash (some 115 checks) then lasts about 0.3 s and
// the contact pause (300 checks) about 0.8 s: both visible, neither a drag.
inline constexpr ProgramTicks kTicksPerTrapCheck = 3200;  // 2.68 ms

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
