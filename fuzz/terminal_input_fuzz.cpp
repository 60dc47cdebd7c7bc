// Fuzz target: the terminal input decoder on arbitrary bytes.
//
// Input: byte 0 sets the decoder (bit 0: the keypad keys are told apart) and
// seeds the chunk sizes; the rest is what the terminal sends. The bytes are
// decoded one by one, then again in chunks of random sizes (empty ones too),
// then once more without asking for replies; each run ends with flushPending.
// All three must give the same keys, the first two the same replies, and every
// key and reply must be one the PC keyboard and the terminal can produce.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fuzz_check.h"
#include "pc/key_codes.h"
#include "terminal/terminal_input.h"

namespace vorpax {
namespace {

// The make codes of the separate cursor block's keys, the only ones with the prefix.
bool inCursorBlock(std::uint8_t scanCode) {
  switch (scanCode) {
    case makeCode::kHome:
    case makeCode::kUp:
    case makeCode::kPageUp:
    case makeCode::kLeft:
    case makeCode::kRight:
    case makeCode::kEnd:
    case makeCode::kDown:
    case makeCode::kPageDown:
    case makeCode::kInsert:
    case makeCode::kDelete:
      return true;
    default:
      return false;
  }
}

constexpr std::uint8_t kHighestMakeCode = 88;  // F12
constexpr std::uint8_t kHighestKeyCode = 165;  // Alt+Tab
constexpr std::uint8_t kCtrlBreakScanCode = 70;

void checkKey(const KeyEvent& key, bool keypadDistinguished, bool pasted) {
  FUZZ_CHECK(key.scanCode <= kHighestMakeCode);
  if (key.hasCharacter) {
    FUZZ_CHECK(key.keyCode == 0);
    FUZZ_CHECK(!key.extendedPrefix);
  } else {
    FUZZ_CHECK(key.character == 0);
    FUZZ_CHECK(key.keyCode <= kHighestKeyCode);
    FUZZ_CHECK(key.keyCode != 0 || key.scanCode == kCtrlBreakScanCode);
    if (key.extendedPrefix) FUZZ_CHECK(keypadDistinguished && inCursorBlock(key.scanCode));
  }
  // A paste types text only: no Escape, no Ctrl-C, no key without a character.
  if (pasted) {
    FUZZ_CHECK(key.hasCharacter);
    FUZZ_CHECK(key.character == '\t' || key.character == '\r' || key.character >= 32);
  }
}

bool plausibleParam(int value) {
  return value >= 0 && value <= kMaxParamValue;
}

void checkReply(const TerminalReply& reply) {
  FUZZ_CHECK(plausibleParam(reply.mode) && plausibleParam(reply.setting));
  FUZZ_CHECK(plausibleParam(reply.keyboardFlags));
  FUZZ_CHECK(plausibleParam(reply.row) && plausibleParam(reply.column));
  for (int attribute : reply.attributes)
    FUZZ_CHECK(plausibleParam(attribute));
}

bool sameReply(const TerminalReply& a, const TerminalReply& b) {
  return a.kind == b.kind && a.mode == b.mode && a.setting == b.setting &&
         a.keyboardFlags == b.keyboardFlags && a.attributes == b.attributes && a.row == b.row &&
         a.column == b.column;
}

bool sameReplies(const std::vector<TerminalReply>& a, const std::vector<TerminalReply>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!sameReply(a[i], b[i])) return false;
  }
  return true;
}

// Chunk sizes from the input itself, so that a crash replays the same way.
struct ChunkSizes {
  std::uint64_t state;
  std::size_t next() {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return static_cast<std::size_t>(state >> 59);  // 0..31
  }
};

}  // namespace
}  // namespace vorpax

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vorpax;
  if (size == 0) return 0;
  const bool keypadDistinguished = (data[0] & 1) != 0;
  const std::span<const std::uint8_t> bytes(data + 1, size - 1);

  TerminalInputDecoder single;
  single.keypadDistinguished = keypadDistinguished;
  std::vector<KeyEvent> keys;
  std::vector<TerminalReply> replies;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const bool pastingBefore = single.inPaste;
    const std::size_t from = keys.size();
    feedBytes(single, bytes.subspan(i, 1), keys, replies);
    const bool pasted = pastingBefore || single.inPaste;
    for (std::size_t k = from; k < keys.size(); ++k)
      checkKey(keys[k], keypadDistinguished, pasted);
    FUZZ_CHECK(hasPending(single) == (single.state != InputState::Ground));
  }
  const bool pending = hasPending(single);
  const std::size_t beforeFlush = keys.size();
  const bool pastingAtFlush = single.inPaste;
  flushPending(single, keys);
  FUZZ_CHECK(!hasPending(single));
  FUZZ_CHECK(pending || keys.size() == beforeFlush);
  for (std::size_t k = beforeFlush; k < keys.size(); ++k)
    checkKey(keys[k], keypadDistinguished, pastingAtFlush);
  for (const TerminalReply& reply : replies)
    checkReply(reply);

  TerminalInputDecoder chunked;
  chunked.keypadDistinguished = keypadDistinguished;
  std::vector<KeyEvent> chunkedKeys;
  std::vector<TerminalReply> chunkedReplies;
  ChunkSizes chunkSizes{data[0] ^ (static_cast<std::uint64_t>(size) << 8)};
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t length = std::min(chunkSizes.next(), bytes.size() - at);
    feedBytes(chunked, bytes.subspan(at, length), chunkedKeys, chunkedReplies);
    at += length;
  }
  flushPending(chunked, chunkedKeys);
  FUZZ_CHECK(chunkedKeys == keys);
  FUZZ_CHECK(sameReplies(chunkedReplies, replies));

  TerminalInputDecoder withoutReplies;
  withoutReplies.keypadDistinguished = keypadDistinguished;
  std::vector<KeyEvent> keysOnly;
  feedBytes(withoutReplies, bytes, keysOnly);
  flushPending(withoutReplies, keysOnly);
  FUZZ_CHECK(keysOnly == keys);
  return 0;
}
