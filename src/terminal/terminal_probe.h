#pragma once
// Finding out what the terminal can do, at start: questions written to it, and
// the answers it writes back into the input stream (recognised by the input
// decoder as replies). Terminals answer in order, and every terminal answers the
// device attributes request, so its answer, asked last, closes the probe.

#include <chrono>
#include <optional>
#include <string_view>

#include "terminal/terminal_render.h"
#include "terminal/terminal_reply.h"

namespace vorpax {

// The cursor style (DECRQSS for DECSCUSR), synchronized output mode (DECRQM
// 2026), the kitty keyboard flags, then the primary device attributes (DA1).
inline constexpr std::string_view kCursorStyleQuery = "\x1bP$q q\x1b\\";
inline constexpr std::string_view kCapabilityQuery = "\x1bP$q q\x1b\\\x1b[?2026$p\x1b[?u\x1b[c";
// The longest wait for the answers: a terminal that never answers DA1 is taken
// as one that can do none of this.
inline constexpr std::chrono::milliseconds kProbeTimeout{200};

// Kitty keyboard flag 1 (disambiguate) alone, pushed and popped: every key comes
// once as a press, a held key's repeats as further presses. Flag 2 (event types)
// is never asked for: terminals then send the release of Enter, Tab and
// Backspace as the same legacy byte as the press, so each would count twice.
inline constexpr std::string_view kKeyboardFlagsPush = "\x1b[>1u";
inline constexpr std::string_view kKeyboardFlagsPop = "\x1b[<u";

struct ProbeAnswers {
  bool synchronizedOutput = false;
  bool keyboardFlags = false;  // the kitty keyboard protocol answered
  bool complete = false;       // the device attributes came: nothing more will
  // The terminal's cursor style (DECSCUSR Ps), when it told it.
  std::optional<int> cursorStyle;
};

// Takes one reply into the answers. Replies after the probe was complete change nothing.
void noteProbeReply(ProbeAnswers& answers, const TerminalReply& reply);

// Whether COLORTERM (null when unset) says the terminal shows 24-bit colour.
bool trueColourFromColorterm(const char* colorterm);

TerminalCaps capsFrom(const ProbeAnswers& answers, bool trueColour);

}  // namespace vorpax
