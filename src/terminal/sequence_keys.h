#pragma once
// The keys a terminal's control sequences stand for: the xterm/VT forms
// (CSI A, SS3 P, CSI 15;5~ ...), the rxvt forms (CSI 2^, CSI 3$, SS3 a), the
// xterm modifyOtherKeys form (CSI 27;mods;code~) and the kitty keyboard
// protocol (CSI code:shifted:base;mods:event;text u).

#include <vector>

#include "platform/key_event.h"
#include "terminal/control_sequence.h"

namespace vorpax {

// Appends the key-down events the sequence stands for: none for a key release
// or a sequence that is unknown or malformed, several for a kitty key that
// reports its text as more than one character. With keypadDistinguished the
// cursor-block keys carry the extended prefix (see TerminalInputDecoder).
void appendSequenceKeys(const ControlSequence& sequence, bool keypadDistinguished,
                        std::vector<KeyEvent>& keys);

}  // namespace vorpax
