#pragma once
// The page's pacer as the touch controls and gamepads need it: the live pacer,
// which also tells the page what the program waits for. A wait for a key or a
// poll that finds none is any key; the line editor's wait is a line, or the
// answer to a yes/no question; a program that has run for a quarter of a
// second of program time without waiting plays (the game's traps take its
// keys), so that the short runs between two keys of a question do not count.

#include <functional>
#include <optional>

#include "platform/pacer.h"
#include "web/web_page.h"

namespace vorpax {

inline constexpr ProgramTicks kPlayAfter = kTimerHz / 4;

class WebInputPacer final : public Pacer {
 public:
  // `isYesOrNo` tells whether the line asked for answers a yes/no question.
  WebInputPacer(Pacer& pacer, WebPage& page, std::function<bool()> isYesOrNo);

  PaceDecision reachTime(ProgramTicks now) override;
  ProgramTicks idle(ProgramTicks now, IdleKind kind) override;

 private:
  void show(PageInput input);

  Pacer& pacer_;
  WebPage& page_;
  std::function<bool()> isYesOrNo_;
  std::optional<PageInput> shown_;
  ProgramTicks lastWaitEnded_ = 0;
};

}  // namespace vorpax
