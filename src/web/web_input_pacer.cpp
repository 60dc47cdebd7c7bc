/*
 * Forwards each pacer call, first telling the page what input the program awaits if that has
 * changed.
 */
#include "web/web_input_pacer.h"

namespace vorpax {

WebInputPacer::WebInputPacer(Pacer& pacer, WebPage& page, std::function<bool()> isYesOrNo)
    : pacer_(pacer), page_(page), isYesOrNo_(std::move(isYesOrNo)) {}

void WebInputPacer::show(PageInput input) {
  // Empty at first, so the first call gets through.
  if (shown_ == input) return;
  shown_ = input;
  page_.showInput(input);
}

PaceDecision WebInputPacer::reachTime(ProgramTicks now) {
  if (now >= lastWaitEnded_ + kPlayAfter) show(PageInput::Play);
  return pacer_.reachTime(now);
}

ProgramTicks WebInputPacer::idle(ProgramTicks now, IdleKind kind) {
  if (kind == IdleKind::LineInput)
    show(isYesOrNo_() ? PageInput::YesNo : PageInput::Line);
  else
    show(PageInput::AnyKey);
  // Play is counted from the wait's end, not its start.
  lastWaitEnded_ = pacer_.idle(now, kind);
  return lastWaitEnded_;
}

}  // namespace vorpax
