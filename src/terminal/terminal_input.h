#pragma once
// Turns the bytes a terminal sends for the keyboard into PC key-down events.
//
// The decoder is a plain state machine fed byte by byte, so a sequence split
// across reads decodes exactly as if it had come in one read. It understands
// plain text (ASCII and UTF-8, the latter as code-page-437 characters), control
// codes, ESC-prefixed Alt keys, the xterm/VT, Linux-console and rxvt sequences
// for cursor and function keys with their modifiers, the kitty keyboard
// protocol, and bracketed paste. Terminal replies (mode reports, keyboard
// flags, device attributes, cursor position, and the cursor style in a device
// control string) are handed out separately; other control strings are dropped.
//
// A lone ESC cannot be told from the start of a sequence until more bytes come
// or none do: the caller waits kEscapeTimeout after the last byte while
// hasPending says so, then calls flushPending, which makes it the Escape key.
//
// Unknown or malformed sequences are dropped whole; their bytes are never typed.
// Bracketed paste delivers the pasted text as typed characters, each line end
// (CR, LF or CR LF) as one Enter; keys without a character and other control
// codes inside a paste are dropped, so a paste cannot press Escape or Ctrl-C.

#include <array>
#include <chrono>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/key_event.h"
#include "terminal/control_sequence.h"
#include "terminal/terminal_reply.h"

namespace vorpax {

// How long to wait after an ESC before taking it as the Escape key.
inline constexpr std::chrono::milliseconds kEscapeTimeout{40};
// A sequence longer than this (ESC included) is discarded up to its final byte.
inline constexpr int kMaxSequenceBytes = 64;

enum class InputState : std::uint8_t {
  Ground,
  Escape,               // after ESC
  Sequence,             // inside ESC [ or ESC O
  LinuxFunction,        // after ESC [ [, the Linux console's F1..F5
  Utf8,                 // inside a UTF-8 character
  ControlString,        // after ESC P: a device control string, up to ESC backslash
  ControlStringEscape,  // an ESC inside it: the terminator's first byte
};

// A device control string longer than this is dropped whole; replies are short.
inline constexpr int kMaxControlStringBytes = 32;

struct TerminalInputDecoder {
  // Set by the frontend once the terminal reports the keypad keys apart (kitty
  // keyboard protocol pushed): the cursor-block keys then carry the extended
  // prefix and only the keypad's arrows act as the trap keys. Without it a
  // terminal's arrows cannot be told apart and all of them act as trap keys.
  bool keypadDistinguished = false;

  InputState state = InputState::Ground;
  ControlSequence sequence;
  int sequenceBytes = 0;        // bytes of the sequence so far, ESC included
  bool sequenceBroken = false;  // malformed or over-long: dropped at its final byte
  char32_t utf8CodePoint = 0;
  int utf8Remaining = 0;
  std::uint8_t utf8Low = 0x80;  // range of the next continuation byte
  std::uint8_t utf8High = 0xBF;
  std::array<std::uint8_t, kMaxControlStringBytes> controlString{};
  int controlStringLength = 0;
  bool controlStringBroken = false;  // over-long: dropped at its terminator
  bool inPaste = false;
  bool pasteAfterCr = false;  // the last pasted byte was CR: a following LF adds nothing
};

// Feeds bytes; appends the decoded key-down events and terminal replies.
void feedBytes(TerminalInputDecoder& decoder, std::span<const std::uint8_t> bytes,
               std::vector<KeyEvent>& keys, std::vector<TerminalReply>& replies);
// The same for a caller that asked the terminal nothing: replies are dropped.
void feedBytes(TerminalInputDecoder& decoder, std::span<const std::uint8_t> bytes,
               std::vector<KeyEvent>& keys);
// Called when no byte arrived for kEscapeTimeout: a lone ESC becomes the Escape
// key, ESC [ and ESC O become Alt+[ and Alt+O, anything else incomplete is
// dropped.
void flushPending(TerminalInputDecoder& decoder, std::vector<KeyEvent>& keys);
// Whether bytes wait that flushPending would resolve.
bool hasPending(const TerminalInputDecoder& decoder);

}  // namespace vorpax
