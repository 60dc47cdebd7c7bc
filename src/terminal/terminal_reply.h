#pragma once
// Answers a terminal writes into the input stream after the frontend asked it
// something. They share the stream with the keys and must never be taken for
// keys; the frontend reads them to learn what the terminal can do.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "terminal/control_sequence.h"

namespace vorpax {

enum class TerminalReplyKind : std::uint8_t {
  ModeReport,        // CSI ? mode ; setting $ y, the answer to CSI ? mode $ p
  KeyboardFlags,     // CSI ? flags u, the answer to CSI ? u
  DeviceAttributes,  // CSI ? class ; features... c, the answer to CSI c
  CursorPosition,    // CSI row ; column R (or CSI ? row ; column R), the answer to CSI 6n
  CursorStyle,       // DCS 1 $ r Ps SP q ST (or DCS 0 $ r ST), the answer to DECRQSS DECSCUSR
};

// The cursor style of a CursorStyle reply that said the request was invalid.
inline constexpr int kCursorStyleUnknown = -1;

inline constexpr int kSynchronizedOutputMode = 2026;

struct TerminalReply {
  TerminalReplyKind kind = TerminalReplyKind::ModeReport;
  // ModeReport: the mode asked about, and its setting: 0 unknown mode, 1 set,
  // 2 reset, 3 permanently set, 4 permanently reset.
  int mode = 0;
  int setting = 0;
  int keyboardFlags = 0;        // KeyboardFlags
  std::vector<int> attributes;  // DeviceAttributes: the class first, then the features
  int row = 0;                  // CursorPosition, counted from 1
  int column = 0;
  int cursorStyle = kCursorStyleUnknown;  // CursorStyle: the DECSCUSR Ps in force
};

// The reply a parsed sequence is, if it is one. "CSI 1 ; m R" with m from 2 to
// 16 is the modified F3 key, not a report of row 1: the two cannot be told
// apart, and a key is what the player made.
std::optional<TerminalReply> recogniseReply(const ControlSequence& sequence);

// The reply a device control string is, if it is one: `body` is what came
// between ESC P and the string terminator.
std::optional<TerminalReply> recogniseControlString(std::string_view body);

// Whether the reply says that synchronized output (mode 2026) can be used.
bool reportsSynchronizedOutput(const TerminalReply& reply);

}  // namespace vorpax
