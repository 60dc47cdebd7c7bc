#include "scores/game_check.h"

#include <cmath>
#include <optional>

#include "console/console.h"
#include "console/program_control.h"
#include "flow/program_flow.h"
#include "headless/headless_platform.h"
#include "headless/key_script.h"
#include "pc/cp437.h"
#include "play/game_state.h"
#include "scores/sha256.h"

namespace vorpax {

namespace {

// Raised inside the replay when it goes past a limit; it passes through the
// program's own ends, which know nothing of it.
struct LimitReached {
  std::string why;
};

// Checks program time and the replay's running time whenever the console
// hands control to the pacer: on every deadline and every wait for a key.
class LimitedPacer final : public Pacer {
 public:
  LimitedPacer(Pacer& inner, const ReplayLimits& limits)
      : inner_(inner),
        limits_(limits),
        lastTicks_(ticksFromMilliseconds(limits.maxProgramMinutes * 60'000)),
        deadline_(std::chrono::steady_clock::now() + limits.maxWallTime) {}

  PaceDecision reachTime(ProgramTicks now) override {
    check(now);
    PaceDecision decision = inner_.reachTime(now);
    // Called again once program time passes the limit, even with no key due.
    if (decision.nextDeadline > lastTicks_) decision.nextDeadline = lastTicks_ + 1;
    return decision;
  }
  ProgramTicks idle(ProgramTicks now, IdleKind kind) override {
    check(now);
    return inner_.idle(now, kind);
  }

 private:
  void check(ProgramTicks now) {
    if (now > lastTicks_) {
      throw LimitReached{"its replay goes past " + std::to_string(limits_.maxProgramMinutes) +
                         " minutes of program time"};
    }
    if (std::chrono::steady_clock::now() > deadline_) {
      throw LimitReached{"its replay takes longer than " +
                         std::to_string(limits_.maxWallTime.count()) + " ms"};
    }
  }

  Pacer& inner_;
  const ReplayLimits& limits_;
  ProgramTicks lastTicks_;
  std::chrono::steady_clock::time_point deadline_;
};

std::string utf8Name(const Text& name) {
  std::string text;
  for (char code : name)
    text += cp437Utf8(static_cast<std::uint8_t>(code));
  return text;
}

// Where each line of the text ends (after its newline), by 1-based line.
std::vector<std::size_t> lineEnds(std::string_view text) {
  std::vector<std::size_t> ends = {0};
  for (std::size_t at = 0; at < text.size(); ++at)
    if (text[at] == '\n') ends.push_back(at + 1);
  if (ends.back() != text.size()) ends.push_back(text.size());
  return ends;
}

CheckedRecording refused(std::string why) {
  return CheckedRecording{{}, std::move(why)};
}

}  // namespace

bool isStorableText(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead == 0) return false;
    int length = lead < 0x80           ? 1
                 : (lead >> 5) == 0x6  ? 2
                 : (lead >> 4) == 0xE  ? 3
                 : (lead >> 3) == 0x1E ? 4
                                       : 0;
    if (length == 0 || i + length > text.size()) return false;
    char32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (int k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and code points past Unicode's last.
    static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kLeast[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) {
      return false;
    }
    i += length;
  }
  return true;
}

CheckedRecording checkRecording(std::string_view text, const ReplayLimits& limits) {
  if (text.size() > limits.maxBytes) {
    return refused("the recording is larger than " + std::to_string(limits.maxBytes / 1024) +
                   " KiB");
  }
  if (!isStorableText(text)) return refused("the recording is not UTF-8 text");
  if (!text.starts_with(kRecordingHeading)) {
    return refused("it is no recording (its first line is not \"" + std::string(kRecordingHeading) +
                   "...\")");
  }
  ParsedScript script;
  try {
    script = parseScript(text);
  } catch (const ScriptError& error) {
    return refused("line " + std::to_string(error.line) + ": " + error.message);
  }
  std::size_t keys = 0;
  for (const ScriptEvent& event : script.events) {
    keys += event.keys.size();
    if (event.screenFile)
      return refused("line " + std::to_string(event.line) +
                     ": a recording asks for no screen dumps");
  }
  if (keys > limits.maxKeys) {
    return refused("the recording has more than " + std::to_string(limits.maxKeys) + " keys");
  }

  Keyboard keyboard;
  HeadlessPlatform headless{keyboard};
  for (const ScriptEvent& event : script.events)
    headless.pacer.push(event);
  LimitedPacer pacer{headless.pacer, limits};
  Console console{headless.platform(pacer), keyboard};
  GameState state;
  // The keys delivered once each event is, and the line it came from.
  std::vector<std::pair<std::size_t, int>> keysThrough;
  for (const ScriptEvent& event : script.events) {
    const std::size_t before = keysThrough.empty() ? 0 : keysThrough.back().first;
    if (!event.keys.empty()) keysThrough.emplace_back(before + event.keys.size(), event.line);
  }
  const std::vector<std::size_t> ends = lineEnds(text);
  std::vector<FinishedGame> games;
  const GameOver gameOver = [&](const GameState& over) {
    const std::size_t taken = headless.pacer.keysDelivered();
    int line = 1;
    for (const auto& [through, at] : keysThrough) {
      if (through > taken) break;
      line = at;
    }
    games.push_back({utf8Name(over.playerName), std::llround(over.score),
                     sha256Hex(text.substr(0, ends.at(line)))});
  };
  try {
    runToEnd(console, [&] { programFlow(console, state, gameOver); });
  } catch (const KeysExhausted&) {
    // The recording ends while the program waits for a key, as every one does.
  } catch (const LimitReached& limit) {
    return refused(limit.why);
  }
  if (games.empty()) return refused("the recording finishes no game");
  return CheckedRecording{std::move(games), {}};
}

}  // namespace vorpax
