#pragma once
// A console on the headless platform whose scripted keys go into its own
// keyboard, with files in memory and no real program ever started.

#include "console/console.h"
#include "headless/headless_platform.h"

namespace vorpax::support {

struct HeadlessConsole {
  HeadlessConsole() = default;
  HeadlessConsole(const HeadlessConsole&) = delete;
  HeadlessConsole& operator=(const HeadlessConsole&) = delete;

  Keyboard keyboard;
  HeadlessPlatform headless{keyboard};
  Console console{headless.platform(), keyboard};
  CountingDisplay& display = headless.display;
  RecordingSpeaker& speaker = headless.speaker;
  ScriptedPacer& pacer = headless.pacer;
};

}  // namespace vorpax::support
