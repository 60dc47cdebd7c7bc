#include "export/asciicast.h"

#include <algorithm>

namespace vorpax {
namespace {

// A blink phase: 16 frames of 60 Hz, 16/60 s, as ticks over this denominator.
constexpr ProgramTicks kPhaseNumerator = kBlinkFrames * kTimerHz;
constexpr ProgramTicks kPhaseDenominator = kFramesPerSecond;

std::uint64_t blinkPhaseAt(ProgramTicks t) {
  return t * kPhaseDenominator / kPhaseNumerator;
}

// When the next frame is due, if one is: for a change, or for the blink.
std::optional<ProgramTicks> nextFrameDue(const CastFrames& cast) {
  std::optional<ProgramTicks> due;
  if (cast.changed) due = cast.changedAt;
  if (cast.presented && blinkShown(viewOf(cast.latest), kCastRows, 1)) {
    const ProgramTicks blink = nextBlinkChange(cast.blinkFrom);
    due = due ? std::min(*due, blink) : blink;
  }
  if (due && cast.lastFrame) due = std::max(*due, *cast.lastFrame + kCastFrameTicks);
  return due;
}

void drawFrame(CastFrames& cast, const ExportTimeline& timeline, ProgramTicks t) {
  std::string bytes = renderFrame(cast.renderer, viewOf(cast.latest), kCastCaps, kCastRows,
                                  kCastColumns, blinkVisibleAt(t));
  cast.changed = false;
  cast.blinkFrom = t;
  if (bytes.empty()) return;
  if (cast.frames == 0) bytes.insert(0, kCastStart);
  cast.lines += castLine(exportTime(timeline, t), bytes);
  cast.lastFrame = t;
  ++cast.frames;
}

// Draws every frame due before t.
void drawFramesBefore(CastFrames& cast, const ExportTimeline& timeline, ProgramTicks t) {
  for (auto due = nextFrameDue(cast); due && *due < t; due = nextFrameDue(cast))
    drawFrame(cast, timeline, *due);
}

void appendDigits(std::string& out, std::uint64_t value, int width) {
  std::string digits = std::to_string(value);
  if (static_cast<int>(digits.size()) < width)
    out.append(static_cast<std::size_t>(width) - digits.size(), '0');
  out += digits;
}

}  // namespace

bool blinkVisibleAt(ProgramTicks t) {
  return blinkPhaseAt(t) % 2 == 0;
}

ProgramTicks nextBlinkChange(ProgramTicks t) {
  const std::uint64_t next = blinkPhaseAt(t) + 1;
  return (next * kPhaseNumerator + kPhaseDenominator - 1) / kPhaseDenominator;
}

std::string jsonString(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size() + text.size() / 4 + 2);
  out += '"';
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte == 0x7F) {
      out += "\\u00";
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

std::string castHeader() {
  return "{\"version\": 2, \"width\": " + std::to_string(kCastColumns) +
         ", \"height\": " + std::to_string(kCastRows) +
         ", \"idle_time_limit\": " + std::to_string(kWaitLimit / kTimerHz) +
         ", \"env\": {\"TERM\": \"xterm-256color\"}}\n";
}

std::string castLine(ProgramTicks exportTicks, std::string_view bytes) {
  // Microseconds, rounded down: times that do not decrease stay so.
  const std::uint64_t micros =
      exportTicks / kTimerHz * 1'000'000 + exportTicks % kTimerHz * 1'000'000 / kTimerHz;
  std::string line = "[";
  line += std::to_string(micros / 1'000'000);
  line += '.';
  appendDigits(line, micros % 1'000'000, 6);
  line += ", \"o\", ";
  line += jsonString(bytes);
  line += "]\n";
  return line;
}

void castPresent(CastFrames& cast, const ExportTimeline& timeline, ProgramTicks t,
                 const ScreenView& view) {
  drawFramesBefore(cast, timeline, t);
  const bool differs = copyScreen(cast.latest, view) || !cast.presented;
  cast.presented = true;
  if (differs && !cast.changed) {
    cast.changed = true;
    cast.changedAt = t;
  }
}

void castWait(CastFrames& cast, const ExportTimeline& timeline, KeyWait wait) {
  const ProgramTicks kept = wait.from + timeline.limit;
  if (wait.to <= kept) return;  // nothing cut: its frames come as any others
  drawFramesBefore(cast, timeline, kept);
  // The cut part is left out; at its end the screen is looked at afresh, so
  // that the blink phase of that moment shows.
  cast.changed = true;
  cast.changedAt = wait.to;
  cast.blinkFrom = wait.to;
}

std::string finishCast(CastFrames& cast, const ExportTimeline& timeline, ProgramTicks end) {
  drawFramesBefore(cast, timeline, end);
  // A change not drawn yet is drawn at its frame, which may come just after the end.
  if (cast.changed) {
    const auto due = nextFrameDue(cast);
    drawFrame(cast, timeline, due.value_or(end));
  }
  return castHeader() + cast.lines;
}

}  // namespace vorpax
