#include "terminal/terminal_input.h"

#include "pc/pc_keys.h"
#include "terminal/sequence_keys.h"

namespace vorpax {

namespace {

constexpr std::uint8_t kEsc = 0x1B;

struct Outputs {
  std::vector<KeyEvent>& keys;
  std::vector<TerminalReply>* replies;  // null: dropped
};

// Inside a bracketed paste only text passes: characters, Tab, and each line end
// (CR, LF, or CR LF together) as one Enter. Rewrites keys[from..] in place.
void keepPastedText(TerminalInputDecoder& decoder, std::vector<KeyEvent>& keys, std::size_t from) {
  std::size_t kept = from;
  for (std::size_t i = from; i < keys.size(); ++i) {
    const KeyEvent key = keys[i];
    bool afterCr = decoder.pasteAfterCr;
    decoder.pasteAfterCr = false;
    if (!key.hasCharacter) continue;
    if (key.character == '\r' || key.character == '\n') {
      decoder.pasteAfterCr = key.character == '\r';
      if (key.character == '\n' && afterCr) continue;
      keys[kept++] = byteKey('\r');
    } else if (key.character == '\t' || key.character >= 32) {
      keys[kept++] = key;
    }
  }
  keys.resize(kept);
}

void emitKey(TerminalInputDecoder& decoder, const std::optional<KeyEvent>& key, Outputs& out) {
  if (!key) return;
  std::size_t from = out.keys.size();
  out.keys.push_back(*key);
  if (decoder.inPaste) keepPastedText(decoder, out.keys, from);
}

void beginSequence(TerminalInputDecoder& decoder, std::uint8_t introducer) {
  decoder.state = InputState::Sequence;
  ControlSequence& sequence = decoder.sequence;
  sequence.introducer = introducer;
  sequence.privateMarker = 0;
  sequence.intermediate = 0;
  sequence.finalByte = 0;
  sequence.paramCount = 0;
  decoder.sequenceBytes = 2;
  decoder.sequenceBroken = false;
}

// ESC [ or ESC O with nothing after it: Alt+[ or Alt+Shift+O.
void emitBareIntroducer(TerminalInputDecoder& decoder, Outputs& out) {
  emitKey(decoder, withAlt(byteKey(decoder.sequence.introducer)), out);
}

void dispatchSequence(TerminalInputDecoder& decoder, Outputs& out) {
  const ControlSequence& sequence = decoder.sequence;
  if (sequence.introducer == '[' && sequence.finalByte == '~' && sequence.privateMarker == 0 &&
      sequence.intermediate == 0 && sequence.paramCount == 1) {
    std::int32_t number = sequenceParam(sequence, 0);
    if (number == 200 || number == 201) {
      decoder.inPaste = number == 200;
      decoder.pasteAfterCr = false;
      return;
    }
  }
  if (auto reply = recogniseReply(sequence)) {
    if (out.replies) out.replies->push_back(std::move(*reply));
    return;
  }
  std::size_t from = out.keys.size();
  appendSequenceKeys(sequence, decoder.keypadDistinguished, out.keys);
  if (decoder.inPaste) keepPastedText(decoder, out.keys, from);
}

void finishSequence(TerminalInputDecoder& decoder, std::uint8_t finalByte, Outputs& out) {
  decoder.state = InputState::Ground;
  if (decoder.sequenceBroken) return;
  ControlSequence& sequence = decoder.sequence;
  sequence.finalByte = finalByte;
  bool bare = sequence.paramCount == 0 && sequence.privateMarker == 0 && sequence.intermediate == 0;
  if (sequence.introducer == '[' && finalByte == '[' && bare) {
    decoder.state = InputState::LinuxFunction;
    return;
  }
  dispatchSequence(decoder, out);
}

void parameterByte(TerminalInputDecoder& decoder, std::uint8_t byte) {
  ControlSequence& sequence = decoder.sequence;
  if (sequence.intermediate != 0) {  // parameters after an intermediate byte
    decoder.sequenceBroken = true;
    return;
  }
  if (byte >= '<') {  // private marker: only before everything else
    if (sequence.paramCount != 0 || sequence.privateMarker != 0) decoder.sequenceBroken = true;
    sequence.privateMarker = byte;
    return;
  }
  if (decoder.sequenceBroken) return;
  if (sequence.paramCount == 0) {
    sequence.paramCount = 1;
    sequence.subCount[0] = 1;
    sequence.params[0][0] = kAbsentParam;
  }
  auto index = static_cast<std::size_t>(sequence.paramCount - 1);
  if (byte == ';') {
    if (sequence.paramCount == kMaxSequenceParams) {
      decoder.sequenceBroken = true;
      return;
    }
    ++sequence.paramCount;
    sequence.subCount[index + 1] = 1;
    sequence.params[index + 1][0] = kAbsentParam;
  } else if (byte == ':') {
    if (sequence.subCount[index] == kMaxSubParams) {
      decoder.sequenceBroken = true;
      return;
    }
    sequence.params[index][sequence.subCount[index]++] = kAbsentParam;
  } else {
    std::int32_t& value = sequence.params[index][sequence.subCount[index] - 1u];
    std::int32_t digit = byte - '0';
    if (value == kAbsentParam) value = 0;
    if (value > (kMaxParamValue - digit) / 10) {
      decoder.sequenceBroken = true;
      return;
    }
    value = value * 10 + digit;
  }
}

// One byte inside ESC [ or ESC O. False when the byte cannot belong to a
// sequence: the sequence is abandoned and the byte must be decoded afresh.
bool sequenceByte(TerminalInputDecoder& decoder, std::uint8_t byte, Outputs& out) {
  const bool nothingYet = decoder.sequenceBytes == 2;
  if (++decoder.sequenceBytes > kMaxSequenceBytes) decoder.sequenceBroken = true;
  ControlSequence& sequence = decoder.sequence;
  if (byte >= 0x30 && byte <= 0x3F) {
    parameterByte(decoder, byte);
  } else if (byte >= 0x20 && byte <= 0x2F) {
    // rxvt sends Shift+Ins and the like as CSI 2 $, with nothing after the $.
    bool rxvtShift = byte == '$' && sequence.introducer == '[' && sequence.privateMarker == 0 &&
                     sequence.intermediate == 0 && sequence.paramCount == 1;
    if (rxvtShift) {
      finishSequence(decoder, byte, out);
    } else if (sequence.intermediate != 0) {
      decoder.sequenceBroken = true;
    } else {
      sequence.intermediate = byte;
    }
  } else if (byte >= 0x40 && byte <= 0x7E) {
    finishSequence(decoder, byte, out);
  } else {
    decoder.state = InputState::Ground;
    if (nothingYet) emitBareIntroducer(decoder, out);
    return false;
  }
  return true;
}

// Starts a UTF-8 character at its lead byte; ill-formed lead bytes are dropped.
void beginUtf8(TerminalInputDecoder& decoder, std::uint8_t byte) {
  decoder.utf8Low = 0x80;
  decoder.utf8High = 0xBF;
  if (byte >= 0xC2 && byte <= 0xDF) {
    decoder.utf8Remaining = 1;
    decoder.utf8CodePoint = byte & 0x1Fu;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    decoder.utf8Remaining = 2;
    decoder.utf8CodePoint = byte & 0x0Fu;
    if (byte == 0xE0) decoder.utf8Low = 0xA0;   // no overlong forms
    if (byte == 0xED) decoder.utf8High = 0x9F;  // no surrogates
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    decoder.utf8Remaining = 3;
    decoder.utf8CodePoint = byte & 0x07u;
    if (byte == 0xF0) decoder.utf8Low = 0x90;
    if (byte == 0xF4) decoder.utf8High = 0x8F;  // nothing beyond U+10FFFF
  } else {
    return;
  }
  decoder.state = InputState::Utf8;
}

// The decoder's states, a function each, given the byte in that state: true
// when the byte is taken, false when it ended what was pending early and must
// be decoded again in the state now set.

bool groundByte(TerminalInputDecoder& decoder, std::uint8_t byte, Outputs& out) {
  if (byte == kEsc) {
    decoder.state = InputState::Escape;
  } else if (byte < 0x80) {
    emitKey(decoder, byteKey(byte), out);
  } else {
    beginUtf8(decoder, byte);
  }
  return true;
}

bool escapeByte(TerminalInputDecoder& decoder, std::uint8_t byte, Outputs& out) {
  if (byte == kEsc) {  // the first ESC was the Escape key; the second waits
    emitKey(decoder, byteKey(kEsc), out);
  } else if (byte == '[' || byte == 'O') {
    beginSequence(decoder, byte);
  } else if (byte == 'P') {  // DCS: a reply, or Alt+Shift+P alone (see flushPending)
    decoder.state = InputState::ControlString;
    decoder.controlStringLength = 0;
    decoder.controlStringBroken = false;
  } else if (byte >= 0x80) {  // Alt with a character outside ASCII: the character
    decoder.state = InputState::Ground;
    return false;
  } else {
    decoder.state = InputState::Ground;
    emitKey(decoder, withAlt(byteKey(byte)), out);
  }
  return true;
}

// After ESC [ [: the Linux console's F1 to F5.
bool linuxFunctionByte(TerminalInputDecoder& decoder, std::uint8_t byte, Outputs& out) {
  decoder.state = InputState::Ground;
  if (byte >= 'A' && byte <= 'E') {
    auto key = static_cast<NamedKey>(static_cast<int>(NamedKey::F1) + (byte - 'A'));
    emitKey(decoder, namedKeyEvent(key, KeyModifiers{}), out);
    return true;
  }
  return byte >= 0x20 && byte < 0x7F;  // an unknown key of that form: dropped
}

bool controlStringByte(TerminalInputDecoder& decoder, std::uint8_t byte) {
  if (byte == kEsc) {
    decoder.state = InputState::ControlStringEscape;
  } else if (byte == 0x18 || byte == 0x1A) {  // CAN and SUB cancel the string
    decoder.state = InputState::Ground;
  } else if (decoder.controlStringLength < kMaxControlStringBytes) {
    decoder.controlString[static_cast<std::size_t>(decoder.controlStringLength++)] = byte;
  } else {
    decoder.controlStringBroken = true;
  }
  return true;
}

bool controlStringEscapeByte(TerminalInputDecoder& decoder, std::uint8_t byte, Outputs& out) {
  if (byte != '\\') {
    // Cut off by another sequence: dropped, and the ESC begins that one.
    decoder.state = InputState::Escape;
    return false;
  }
  decoder.state = InputState::Ground;
  if (decoder.controlStringBroken) return true;
  const std::string_view body(reinterpret_cast<const char*>(decoder.controlString.data()),
                              static_cast<std::size_t>(decoder.controlStringLength));
  if (auto reply = recogniseControlString(body); reply && out.replies) {
    out.replies->push_back(std::move(*reply));
  }
  return true;
}

bool utf8Byte(TerminalInputDecoder& decoder, std::uint8_t byte, Outputs& out) {
  if (byte < decoder.utf8Low || byte > decoder.utf8High) {
    decoder.state = InputState::Ground;  // truncated character: dropped
    return false;
  }
  decoder.utf8CodePoint = (decoder.utf8CodePoint << 6) | (byte & 0x3Fu);
  decoder.utf8Low = 0x80;
  decoder.utf8High = 0xBF;
  if (--decoder.utf8Remaining == 0) {
    decoder.state = InputState::Ground;
    emitKey(decoder, unicodeKey(decoder.utf8CodePoint), out);
  }
  return true;
}

bool stateByte(TerminalInputDecoder& decoder, std::uint8_t byte, Outputs& out) {
  switch (decoder.state) {
    case InputState::Ground:
      return groundByte(decoder, byte, out);
    case InputState::Escape:
      return escapeByte(decoder, byte, out);
    case InputState::Sequence:
      return sequenceByte(decoder, byte, out);
    case InputState::LinuxFunction:
      return linuxFunctionByte(decoder, byte, out);
    case InputState::ControlString:
      return controlStringByte(decoder, byte);
    case InputState::ControlStringEscape:
      return controlStringEscapeByte(decoder, byte, out);
    case InputState::Utf8:
      return utf8Byte(decoder, byte, out);
  }
  return true;
}

// Decodes one byte. A byte decoded again finds the ground state, which takes
// every byte, or (after a control string cut off) the escape state, which
// takes it or leaves it to the ground: three passes at most.
void feedByte(TerminalInputDecoder& decoder, std::uint8_t byte, Outputs& out) {
  while (!stateByte(decoder, byte, out)) {
  }
}

}  // namespace

void feedBytes(TerminalInputDecoder& decoder, std::span<const std::uint8_t> bytes,
               std::vector<KeyEvent>& keys, std::vector<TerminalReply>& replies) {
  Outputs out{keys, &replies};
  for (std::uint8_t byte : bytes)
    feedByte(decoder, byte, out);
}

void feedBytes(TerminalInputDecoder& decoder, std::span<const std::uint8_t> bytes,
               std::vector<KeyEvent>& keys) {
  Outputs out{keys, nullptr};
  for (std::uint8_t byte : bytes)
    feedByte(decoder, byte, out);
}

void flushPending(TerminalInputDecoder& decoder, std::vector<KeyEvent>& keys) {
  Outputs out{keys, nullptr};
  InputState state = decoder.state;
  decoder.state = InputState::Ground;
  if (state == InputState::Escape) {
    emitKey(decoder, byteKey(kEsc), out);
  } else if (state == InputState::Sequence && decoder.sequenceBytes == 2) {
    emitBareIntroducer(decoder, out);
  } else if (state == InputState::ControlString && decoder.controlStringLength == 0) {
    emitKey(decoder, withAlt(byteKey('P')), out);  // ESC P alone: Alt+Shift+P
  }
}

bool hasPending(const TerminalInputDecoder& decoder) {
  return decoder.state != InputState::Ground;
}

}  // namespace vorpax
