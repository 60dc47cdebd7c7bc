#pragma once
// Everything the console runs on: a frontend (a terminal, a window, a web page,
// or the headless stand-ins) provides each of these, and nothing else of the
// world reaches the console.

#include "platform/display.h"
#include "platform/files.h"
#include "platform/pacer.h"
#include "platform/speaker.h"
#include "platform/system.h"

namespace vorpax {

struct Platform {
  Display& display;
  Speaker& speaker;
  Pacer& pacer;
  Files& files;
  System& system;
  Frontend& frontend;
};

}  // namespace vorpax
