/*
 * Sorts parsed control sequences and control string bodies into typed terminal replies, and gives
 * nullopt for whatever does not fit a reply's form, so that the caller can still treat it as a
 * key. For a control sequence the final byte picks the candidate, then the marker, the
 * intermediate and mostly the parameter count must agree. No state is kept between calls.
 */
#include "terminal/terminal_reply.h"

namespace vorpax {

namespace {

TerminalReply replyOf(TerminalReplyKind kind) {
  TerminalReply reply;
  reply.kind = kind;
  return reply;
}

bool hasSubParams(const ControlSequence& sequence) {
  for (int i = 0; i < sequence.paramCount; ++i) {
    if (sequence.subCount[static_cast<std::size_t>(i)] > 1) return true;
  }
  return false;
}

std::optional<TerminalReply> cursorPosition(const ControlSequence& sequence) {
  bool decForm = sequence.privateMarker == '?';  // DECXCPR may add the page
  if (sequence.privateMarker != 0 && !decForm) return std::nullopt;
  if (sequence.paramCount != 2 && !(decForm && sequence.paramCount == 3)) return std::nullopt;
  TerminalReply reply = replyOf(TerminalReplyKind::CursorPosition);
  reply.row = sequenceParamOr(sequence, 0, 1);
  reply.column = sequenceParamOr(sequence, 1, 1);
  // Without the '?' marker, "CSI 1 ; 5 R" is taken as a key and refused, while "CSI 2 ; 5 R", "CSI
  // 1 ; 17 R" and "CSI ? 1 ; 5 R" are positions.
  if (!decForm && reply.row == 1 && reply.column >= 2 && reply.column <= 16) return std::nullopt;
  return reply;
}

}  // namespace

std::optional<TerminalReply> recogniseReply(const ControlSequence& sequence) {
  if (sequence.introducer != '[' || hasSubParams(sequence)) return std::nullopt;
  const bool dec = sequence.privateMarker == '?';
  switch (sequence.finalByte) {
    case 'y': {
      if (!dec || sequence.intermediate != '$' || sequence.paramCount != 2) return std::nullopt;
      TerminalReply reply = replyOf(TerminalReplyKind::ModeReport);
      reply.mode = sequenceParamOr(sequence, 0, 0);
      reply.setting = sequenceParamOr(sequence, 1, 0);
      return reply;
    }
    case 'u': {
      // The '?' matters here: terminals with the extended keyboard protocol send keys as CSI ... u
      // without it.
      if (!dec || sequence.intermediate != 0 || sequence.paramCount > 1) return std::nullopt;
      TerminalReply reply = replyOf(TerminalReplyKind::KeyboardFlags);
      reply.keyboardFlags = sequenceParamOr(sequence, 0, 0);
      return reply;
    }
    case 'c': {
      if (!dec || sequence.intermediate != 0) return std::nullopt;
      TerminalReply reply = replyOf(TerminalReplyKind::DeviceAttributes);
      for (int i = 0; i < sequence.paramCount; ++i) {
        reply.attributes.push_back(sequenceParamOr(sequence, i, 0));
      }
      return reply;
    }
    case 'R':
      if (sequence.intermediate != 0) return std::nullopt;
      return cursorPosition(sequence);
    default:
      return std::nullopt;
  }
}

// A body of "1$r4 q" leaves the digits "4" and gives style 4; "0$r" gives a reply whose style
// stays kCursorStyleUnknown.
std::optional<TerminalReply> recogniseControlString(std::string_view body) {
  TerminalReply reply = replyOf(TerminalReplyKind::CursorStyle);
  // "0 $ r": the terminal knows no such setting; what may follow says nothing more.
  if (body.substr(0, 3) == "0$r") return reply;
  constexpr std::string_view kValid = "1$r";
  constexpr std::string_view kDecscusr = " q";
  // The length is tested first: on a shorter body the subtraction below could wrap around, and
  // substr would throw.
  if (body.size() < kValid.size() + kDecscusr.size() || body.substr(0, 3) != kValid ||
      body.substr(body.size() - kDecscusr.size()) != kDecscusr) {
    return std::nullopt;
  }
  const std::string_view digits = body.substr(3, body.size() - 3 - kDecscusr.size());
  // Two digits keep the style within 0 to 99, the range setCursorStyleRestore accepts.
  if (digits.size() > 2) return std::nullopt;
  int style = 0;  // an empty parameter is the default style, 0
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    style = style * 10 + (c - '0');
  }
  reply.cursorStyle = style;
  return reply;
}

// Settings 3 and 4 are permanent, so a program cannot switch the mode, and they count as no, like
// 0.
bool reportsSynchronizedOutput(const TerminalReply& reply) {
  return reply.kind == TerminalReplyKind::ModeReport && reply.mode == kSynchronizedOutputMode &&
         (reply.setting == 1 || reply.setting == 2);
}

}  // namespace vorpax
