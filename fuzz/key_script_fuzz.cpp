// Fuzz target: the key-script parser and the recording's line writer.
//
// Input: any text, parsed as a key script (a ScriptError is a fine end). Every
// key the parser gives, and every key event the input's bytes give as records
// of eight bytes, is written as a recording's line (scriptLineOf) at a time in
// ticks and parsed back, one line at a time and all together as a recording,
// and must come back as exactly that key event at exactly that `@Nt` time.
//   a record's byte 0: bit 0 the key has a character, bit 1 the extended-key
//           prefix; bits 6-7 how bytes 3-7 (a number T below 2^40) give the
//           time: 0 T, 1 the largest time less T, 2-3 T * 1024 within the
//           largest time
//   byte 1: the make code; byte 2: the character, or the key-queue code
// A key event keeps only what it means: no character code without a
// character, no key-queue code with one, as every source of keys makes them.
// The times are those a line in ticks may give, 0 to kMaxScriptTicks.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "fuzz_check.h"
#include "headless/key_script.h"
#include "platform/program_clock.h"

namespace vorpax {
namespace {

constexpr std::size_t kRecordBytes = 8;
constexpr std::size_t kMaxRecords = 64;  // keeps one input cheap
constexpr std::size_t kMaxKeys = 256;

struct TimedKey {
  std::uint64_t at = 0;
  KeyEvent key;
};

std::string describe(const KeyEvent& key) {
  char text[96];
  std::snprintf(text, sizeof text, "{scan %u, grey %d, character %d (%u), key code %u}",
                key.scanCode, key.extendedPrefix, key.hasCharacter, key.character, key.keyCode);
  return text;
}

std::string describe(const ScriptEvent& event) {
  std::string text = "line " + std::to_string(event.line) + ", timing " +
                     std::to_string(event.timing.index()) + ", keys";
  for (const KeyEvent& key : event.keys)
    text += " " + describe(key);
  if (event.screenFile) text += ", screen " + *event.screenFile;
  return text;
}

[[noreturn]] void broken(const std::string& what, const TimedKey& sent, std::string_view text) {
  std::fprintf(stderr, "round trip broken: %s\n  the key %s at %llu ticks\n  the text: %.*s\n",
               what.c_str(), describe(sent.key).c_str(), static_cast<unsigned long long>(sent.at),
               static_cast<int>(text.size()), text.data());
  std::abort();
}

// Meaningful fields only, as characterKey and functionKey make them.
bool isCanonical(const KeyEvent& key) {
  return key.hasCharacter ? key.keyCode == 0 : key.character == 0;
}

KeyEvent keyOfRecord(const std::uint8_t* record) {
  const bool character = (record[0] & 1) != 0;
  const bool grey = (record[0] & 2) != 0;
  return character ? KeyEvent{record[1], grey, true, record[2], 0}
                   : KeyEvent{record[1], grey, false, 0, record[2]};
}

std::uint64_t timeOfRecord(const std::uint8_t* record) {
  std::uint64_t t = 0;
  for (int i = 3; i < 8; ++i)
    t = t << 8 | record[i];
  switch (record[0] >> 6) {
    case 0:
      return std::min(t, kMaxScriptTicks);
    case 1:
      return kMaxScriptTicks - std::min(t, kMaxScriptTicks);
    default:
      return (t << 10) % (kMaxScriptTicks + 1);
  }
}

// The time a parsed event's keys come at, when the event names one a line in
// ticks can give; otherwise `fallback`.
std::uint64_t timeOfEvent(const ScriptEvent& event, std::uint64_t fallback) {
  std::optional<std::uint64_t> at;
  if (const auto* ticks = std::get_if<AtTicks>(&event.timing)) at = ticks->ticks;
  if (const auto* ms = std::get_if<At>(&event.timing)) at = ticksFromMilliseconds(ms->milliseconds);
  return at && *at <= kMaxScriptTicks ? *at : fallback;
}

// The parser on text the writer wrote: its events, or an abort naming the error.
std::vector<ScriptEvent> parseWritten(const std::string& text, const TimedKey& sent) {
  try {
    return parseKeyScript(text);
  } catch (const ScriptError& error) {
    broken(std::string("the parser refuses the writer's text: ") + error.what(), sent, text);
  }
}

void checkEvent(const ScriptEvent& event, const TimedKey& sent, int line, std::string_view text) {
  if (event.timing != ScriptTiming{AtTicks{sent.at}}) {
    broken("another time or kind of time: " + describe(event), sent, text);
  }
  if (event.keys != std::vector<KeyEvent>{sent.key} || event.screenFile) {
    broken("another event: " + describe(event), sent, text);
  }
  if (event.line != line) broken("another line: " + describe(event), sent, text);
}

// Each key alone: its line, with the newline the recorder ends it with.
void checkLine(const TimedKey& sent, const std::string& line) {
  const std::vector<ScriptEvent> events = parseWritten(line, sent);
  if (events.size() != 1) broken(std::to_string(events.size()) + " events", sent, line);
  checkEvent(events[0], sent, 1, line);
}

// All of them as one recording: the recorder's first line, then the keys'
// lines in order of time.
void checkRecording(const std::vector<TimedKey>& keys, const std::vector<std::string>& lines) {
  if (keys.empty()) return;
  std::vector<std::size_t> order(keys.size());
  for (std::size_t i = 0; i < order.size(); ++i)
    order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return keys[a].at < keys[b].at; });
  std::string text =
      "# vorpax recording made by fuzz_key_script on 2001-02-03 04:05:06 UTC; replay it with "
      "vorpax-headless --script FILE\n";
  for (std::size_t i : order)
    text += lines[i];
  const TimedKey& first = keys[order.front()];
  const std::vector<ScriptEvent> events = parseWritten(text, first);
  if (events.size() != keys.size()) {
    broken(std::to_string(events.size()) + " events for " + std::to_string(keys.size()) +
               " keys in a recording",
           first, text);
  }
  for (std::size_t i = 0; i < order.size(); ++i)
    checkEvent(events[i], keys[order[i]], static_cast<int>(i) + 2, text);
}

}  // namespace
}  // namespace vorpax

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vorpax;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<TimedKey> keys;
  for (std::size_t i = 0; i + kRecordBytes <= size && keys.size() < kMaxRecords;
       i += kRecordBytes) {
    keys.push_back({timeOfRecord(data + i), keyOfRecord(data + i)});
  }

  std::vector<ScriptEvent> events;
  try {
    events = parseKeyScript(text);
  } catch (const ScriptError&) {
  }
  int lastLine = 0;
  for (const ScriptEvent& event : events) {
    // In file order, each a key or type line (keys) or a screen line (a file).
    FUZZ_CHECK(event.line > lastLine);
    lastLine = event.line;
    FUZZ_CHECK(event.keys.empty() == event.screenFile.has_value());
    for (const KeyEvent& key : event.keys) {
      FUZZ_CHECK(isCanonical(key));
      if (keys.size() >= kMaxKeys) break;
      keys.push_back({timeOfEvent(event, keys.empty() ? 0 : keys.back().at), key});
    }
  }

  // The writer's lines, each written once: it looks a key's name up among all
  // the names, which is most of the work here.
  std::vector<std::string> lines;
  for (const TimedKey& sent : keys) {
    lines.push_back(scriptLineOf(sent.at, sent.key) + "\n");
    checkLine(sent, lines.back());
  }
  checkRecording(keys, lines);
  return 0;
}
