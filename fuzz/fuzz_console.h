#pragma once
// A console on the headless stand-ins for the fuzz targets that run line input
// or the whole program, with a display that checks the screen every time it is
// shown: before every wait for a key and at the end of the run.

#include <cstddef>
#include <functional>

#include "console/console.h"
#include "fuzz_check.h"
#include "headless/headless.h"
#include "headless/headless_platform.h"

namespace vorpax::fuzz {

// What every state of the text screen keeps, whatever the keys were.
inline void checkScreen(const TextScreen& screen) {
  FUZZ_CHECK(screen.width == 40 || screen.width == 80);
  FUZZ_CHECK(screen.cursorRow >= 1 && screen.cursorRow <= kScreenRows);
  FUZZ_CHECK(screen.cursorColumn >= 1 && screen.cursorColumn <= screen.width + 1);
  FUZZ_CHECK(screen.foreground >= 0 && screen.foreground <= 31);
  FUZZ_CHECK(screen.background >= 0 && screen.background <= 15);
  FUZZ_CHECK(screen.border >= 0 && screen.border <= 15);
  const int attribute =
      (screen.foreground >= 16 ? 0x80 : 0) | (screen.background % 8) << 4 | screen.foreground % 16;
  FUZZ_CHECK(screen.attribute == attribute);
}

inline void checkView(const ScreenView& view) {
  FUZZ_CHECK(view.width == 40 || view.width == 80);
  FUZZ_CHECK(view.cells.size() == static_cast<std::size_t>(kScreenRows * view.width));
  FUZZ_CHECK(view.cursorRow >= 1 && view.cursorRow <= kScreenRows);
  FUZZ_CHECK(view.cursorColumn >= 1 && view.cursorColumn <= view.width);
  FUZZ_CHECK(view.border >= 0 && view.border <= 15);
}

class CheckingDisplay final : public Display {
 public:
  void present(const ScreenView& view) override {
    checkView(view);
    if (screen) checkScreen(*screen);
    if (onPresent) onPresent();
  }
  const TextScreen* screen = nullptr;  // the console's, once it exists
  std::function<void()> onPresent;     // a target's own checks
};

struct FuzzConsole {
  FuzzConsole() { display.screen = &console.screen; }
  FuzzConsole(const FuzzConsole&) = delete;
  FuzzConsole& operator=(const FuzzConsole&) = delete;

  Keyboard keyboard;
  HeadlessPlatform headless{keyboard};
  CheckingDisplay display;
  RecordingSpeaker& speaker = headless.speaker;
  ScriptedPacer& pacer = headless.pacer;
  Console console{
      Platform{display, speaker, pacer, headless.memoryFiles, headless.standInSystem, headless},
      keyboard};
};

}  // namespace vorpax::fuzz
