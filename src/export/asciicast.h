#pragma once
// The run as an asciicast (version 2): a JSON header line, then one line
// [seconds, "o", "bytes"] a frame, the bytes being what the terminal renderer
// writes to an 80 x 25 terminal with 24-bit colour (and no synchronized
// output, alternate screen or other sequence a recording has no use for).
//
// Frames are taken as the terminal's display takes them, on program time: a
// presented screen that differs from the last is drawn, at most one frame
// every 1/60 s (a later change waits for the next frame, and joins it), and
// while a blinking character shows, a frame at every change of the blink
// phase (16 frames of 60 Hz shown, 16 hidden, counted from program time 0).
// Times are the export's clock (export/timeline.h): a wait for a key lasts at
// most two seconds, and blink frames in the part cut from it are left out.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "export/timeline.h"
#include "pc/frame_clock.h"
#include "pc/screen_copy.h"
#include "platform/display.h"
#include "platform/program_clock.h"
#include "terminal/terminal_display.h"
#include "terminal/terminal_render.h"

namespace vorpax {

inline constexpr int kCastColumns = 80;
inline constexpr int kCastRows = 25;
// The fewest ticks between two frames: 1/60 s, rounded up.
inline constexpr ProgramTicks kCastFrameTicks =
    (kTimerHz + kFramesPerSecond - 1) / kFramesPerSecond;
// What the recording's terminal can do: 24-bit colour, nothing more.
inline constexpr TerminalCaps kCastCaps{true, false};
// Before the first frame (which clears the screen): the cursor home.
inline constexpr std::string_view kCastStart = "\x1b[H";

// Whether blinking characters show at program time t, and when the phase
// changes next after t.
bool blinkVisibleAt(ProgramTicks t);
ProgramTicks nextBlinkChange(ProgramTicks t);

// The text as a JSON string, quotes included: `"` and `\` escaped, control
// bytes (below 0x20, and 0x7F) as \u00XX, every other byte kept (UTF-8 stays).
std::string jsonString(std::string_view text);

// The header line, newline included: valid JSON with version, width, height,
// idle_time_limit and the terminal the bytes are for. No timestamp: the run
// has no moment in the world, and the same script gives the same file.
std::string castHeader();

// An event line, newline included: the time in seconds (six decimals) of the
// export's clock at program time t.
std::string castLine(ProgramTicks exportTicks, std::string_view bytes);

// The cast being written, frame by frame as the run presents its screen.
struct CastFrames {
  RendererState renderer;
  ScreenCopy latest;                      // the screen as last presented
  bool presented = false;                 // latest holds a presented screen
  bool changed = false;                   // latest differs from what was drawn...
  ProgramTicks changedAt = 0;             // ...since this time
  std::optional<ProgramTicks> lastFrame;  // when the last frame was drawn
  ProgramTicks blinkFrom = 0;             // blink changes after this are still to draw
  std::string lines;                      // the event lines so far
  std::uint64_t frames = 0;
};

// The screen presented at program time t (not before the previous call's).
void castPresent(CastFrames& cast, const ExportTimeline& timeline, ProgramTicks t,
                 const ScreenView& view);
// The program waited for a key over `wait` (already added to `timeline`); the
// screen stood still meanwhile.
void castWait(CastFrames& cast, const ExportTimeline& timeline, KeyWait wait);
// The run ended at program time `end`: the frames still due, and the whole file.
std::string finishCast(CastFrames& cast, const ExportTimeline& timeline, ProgramTicks end);

}  // namespace vorpax
