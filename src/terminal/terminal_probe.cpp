/*
 * Gathers the terminal's replies one by one into answers, then joins them with COLORTERM's verdict
 * into the capabilities the renderer draws by.
 */
#include "terminal/terminal_probe.h"

#include <string_view>

namespace vorpax {

void noteProbeReply(ProbeAnswers& answers, const TerminalReply& reply) {
  if (answers.complete) return;
  switch (reply.kind) {
    case TerminalReplyKind::ModeReport:
      if (reportsSynchronizedOutput(reply)) answers.synchronizedOutput = true;
      break;
    case TerminalReplyKind::KeyboardFlags:
      answers.keyboardFlags = true;
      break;
    case TerminalReplyKind::DeviceAttributes:
      answers.complete = true;
      break;
    case TerminalReplyKind::CursorStyle:
      // An unknown style is not stored, so probe() sets no restore style from it.
      if (reply.cursorStyle != kCursorStyleUnknown) answers.cursorStyle = reply.cursorStyle;
      break;
    case TerminalReplyKind::CursorPosition:
      break;
  }
}

bool trueColourFromColorterm(const char* colorterm) {
  if (colorterm == nullptr) return false;
  std::string_view value = colorterm;
  // Exact and case-sensitive: "TrueColor" gives false, and the renderer then writes ANSI colour
  // numbers.
  return value == "truecolor" || value == "24bit";
}

TerminalCaps capsFrom(const ProbeAnswers& answers, bool trueColour) {
  return TerminalCaps{trueColour, answers.synchronizedOutput};
}

}  // namespace vorpax
