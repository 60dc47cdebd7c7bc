#pragma once
// A console on the headless platform whose scripted keys go into its own
// keyboard. The pacer must exist before the console it is part of, while the
// keyboard it delivers to lives inside that console, so the pacer is given a
// relay that is pointed at the keyboard once the console is built.

#include "console/console.h"
#include "platform/headless.h"

namespace vorpax::support {

using vorpax::KeyRelay;

struct HeadlessConsole {
  HeadlessConsole() { relay.target = &console.keyboard; }
  HeadlessConsole(const HeadlessConsole&) = delete;
  HeadlessConsole& operator=(const HeadlessConsole&) = delete;

  CountingDisplay display;
  RecordingSpeaker speaker;
  KeyRelay relay;
  ScriptedPacer pacer{relay};
  Console console{Platform{display, speaker, pacer}};
};

}  // namespace vorpax::support
