/*
 * Runs screens of known contents through the asciicast writer and checks its pieces (JSON strings,
 * header, event lines, blink times) and whole casts. A cast test hands a CastFrames its presents
 * and waits in rising program time and ends it with finishCast, whose text eventsOf splits back
 * into timed events. Where the picture matters, the events are fed in order to a libvterm terminal
 * and its cells are read back. A wait is added to the ExportTimeline before the cast is told of
 * it.
 */
#include "export/asciicast.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "support/json_reader.h"
#include "support/vterm_terminal.h"

namespace vorpax {
namespace {

using support::JsonValue;
using support::readJson;
using support::VtermTerminal;

constexpr ProgramTicks kSecond = kTimerHz;

// A 40-column screen of the given text in row 1 from column 1.
struct Screen {
  // The text is laid out from cell 0 without a bounds check, so it must fit the array; past 40
  // characters it would run on into row 2.
  explicit Screen(const std::string& text, std::uint8_t attribute = 0x07) {
    for (std::size_t i = 0; i < text.size(); ++i)
      cells[i] = Cell{static_cast<std::uint8_t>(text[i]), attribute};
  }
  // The view borrows this object's cells. In a call such as castPresent(..., Screen("X").view())
  // the Screen is a temporary that dies with the statement, so the view must not be used after the
  // call returns.
  ScreenView view() const {
    ScreenView v;
    v.width = 40;
    v.cells = std::span<const Cell>(cells.data(), cells.size());
    return v;
  }
  std::array<Cell, kScreenRows * 40> cells{};
};

struct Event {
  double time = 0;
  std::string data;
};

// The cast's event lines, each checked to be [number, "o", string].
std::vector<Event> eventsOf(const std::string& cast) {
  std::vector<Event> events;
  std::size_t begin = cast.find('\n') + 1;
  while (begin < cast.size()) {
    const std::size_t end = cast.find('\n', begin);
    const std::string line = cast.substr(begin, end - begin);
    begin = end + 1;
    const auto value = readJson(line);
    if (!value || !value->array() || value->array()->size() != 3) {
      // The failure is recorded without stopping, because the fatal ASSERT macros cannot be used
      // in a function that returns a value; the bad line is left out of the result.
      ADD_FAILURE() << "not an event: " << line;
      continue;
    }
    const auto& items = *value->array();
    if (!items[0].number() || !items[1].string() || *items[1].string() != "o" ||
        !items[2].string()) {
      ADD_FAILURE() << "not an output event: " << line;
      continue;
    }
    events.push_back({std::stod(items[0].number()->text), *items[2].string()});
  }
  return events;
}

// The character libvterm shows at a cell of the 80 x 25 terminal, '\0' for none.
char shownAt(const VtermTerminal& terminal, int row, int column) {
  const VTermScreenCell cell = terminal.cell(row, column);
  return static_cast<char>(cell.chars[0]);
}

TEST(CastJson, StringsEscapeQuotesBackslashesAndControlBytesAndKeepUtf8) {
  struct Case {
    std::string text;
    std::string json;
  };
  // The string with a NUL in it is built with an explicit length, as a plain literal would end at
  // that byte. DEL (0x7f) is escaped like the bytes below 0x20, while the slash and multi-byte
  // UTF-8 pass through unchanged.
  const std::vector<Case> cases = {
      {"", "\"\""},
      {"plain text", "\"plain text\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"a\\b", "\"a\\\\b\""},
      {"\x1b[2J\r\n", "\"\\u001b[2J\\u000d\\u000a\""},
      {std::string("\0\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\\u007f\""},
      {"╔═╗ ░▒▓ é", "\"╔═╗ ░▒▓ é\""},
      {"/ stays", "\"/ stays\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(jsonString(c.text), c.json);
    const auto back = readJson(jsonString(c.text));
    ASSERT_TRUE(back && back->string());
    EXPECT_EQ(*back->string(), c.text);
  }
}

TEST(CastJson, TheHeaderIsOneLineOfJsonWithTheFieldsAndNoTimestamp) {
  const std::string header = castHeader();
  // For an empty header find would give npos and size() - 1 would wrap to the same value, so the
  // next check would pass; this one has to come first.
  ASSERT_FALSE(header.empty());
  EXPECT_EQ(header.find('\n'), header.size() - 1);
  const auto value = readJson(header);
  ASSERT_TRUE(value && value->object()) << header;
  const support::JsonObject& fields = *value->object();
  // Gives the number as it is written, so 2.0 would not pass for 2; an absent or non-numeric field
  // gives "missing".
  auto numberOf = [&](const std::string& name) {
    const auto found = fields.find(name);
    return found != fields.end() && found->second.number() ? found->second.number()->text
                                                           : std::string("missing");
  };
  EXPECT_EQ(numberOf("version"), "2");
  EXPECT_EQ(numberOf("width"), "80");
  EXPECT_EQ(numberOf("height"), "25");
  EXPECT_EQ(numberOf("idle_time_limit"), "2");
  EXPECT_EQ(fields.count("timestamp"), 0u);
}

TEST(CastJson, TimesAreSecondsWithSixDecimalsRoundedDown) {
  struct Case {
    ProgramTicks ticks;
    std::string time;
  };
  // The small rows tell rounding down from rounding to nearest: two ticks are about 1.68 us and
  // must print as 1 us, not 2. The last row is about 4.4 billion ticks, more than 32 bits hold.
  const std::vector<Case> cases = {
      {0, "0.000000"},
      {1, "0.000000"},  // 0.84 us
      {2, "0.000001"},
      {kSecond - 1, "0.999999"},
      {kSecond, "1.000000"},
      {kSecond / 60 + 1, "0.016667"},
      {3725 * kSecond + kSecond / 4, "3725.250000"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(castLine(c.ticks, "x"), "[" + c.time + ", \"o\", \"x\"]\n") << c.ticks;
  }
}

TEST(CastBlink, SixteenFramesShownAndSixteenHiddenFromProgramTimeZero) {
  const ProgramTicks phase = (16 * kSecond + 59) / 60;  // 318 182 ticks, rounded up
  struct Case {
    ProgramTicks t;
    bool visible;
    ProgramTicks next;
  };
  // A change belongs to the phase it begins: at phase - 1 the text still shows, at phase it is
  // hidden. Each edge is rounded up from its own multiple of 16 frames, so the rounding does not
  // add up. At 60 s, 3600 frames make 225 whole phases, an odd number, hence hidden.
  const std::vector<Case> cases = {
      {0, true, phase},
      {phase - 1, true, phase},
      {phase, false, (32 * kSecond + 59) / 60},
      {(32 * kSecond + 59) / 60, true, (48 * kSecond + 59) / 60},
      {60 * kSecond, false, (226 * 16 * kSecond + 59) / 60},  // the 226th phase begins
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t);
    EXPECT_EQ(blinkVisibleAt(c.t), c.visible);
    EXPECT_EQ(nextBlinkChange(c.t), c.next);
  }
}

TEST(CastFrames, PresentsBecomeAtMostOneFrameEverySixtiethOfASecond) {
  const ExportTimeline timeline;
  CastFrames cast;
  // A counter that changes every 1000 ticks (0.84 ms) for a second.
  std::string last;
  for (ProgramTicks t = 0; t <= kSecond; t += 1000) {
    last = "COUNT " + std::to_string(t / 1000);
    castPresent(cast, timeline, t, Screen(last).view());
  }
  const std::string file = finishCast(cast, timeline, kSecond);
  const std::vector<Event> events = eventsOf(file);
  ASSERT_GE(events.size(), 55u);
  EXPECT_LE(events.size(), 62u);
  for (std::size_t i = 1; i < events.size(); ++i)
    EXPECT_GE(events[i].time - events[i - 1].time, 0.016666 - 1e-9) << i;
  EXPECT_EQ(events.front().time, 0.0);
  // The last present can fall within a sixtieth of the frame before it, so its own frame may come
  // after the end of the run, by less than a sixtieth.
  EXPECT_LT(events.back().time, 1.0 + 1.0 / 60 + 1e-6);
  VtermTerminal terminal(kCastRows, kCastColumns);
  for (const Event& e : events)
    terminal.feed(e.data);
  std::string shown;
  for (int column = 21; column < 21 + static_cast<int>(last.size()); ++column)
    shown += shownAt(terminal, 1, column);
  EXPECT_EQ(shown, last);  // the 40 columns centred: screen column 1 at terminal column 21
  // front() is evaluated only when the expectation fails, so it is not called on an empty list.
  EXPECT_TRUE(terminal.faults().empty()) << terminal.faults().front();
}

TEST(CastFrames, APresentLikeTheLastAddsNoFrame) {
  const ExportTimeline timeline;
  CastFrames cast;
  castPresent(cast, timeline, 0, Screen("SAME").view());
  castPresent(cast, timeline, kSecond / 2, Screen("SAME").view());
  castPresent(cast, timeline, kSecond, Screen("SAME").view());
  EXPECT_EQ(eventsOf(finishCast(cast, timeline, 2 * kSecond)).size(), 1u);
  EXPECT_EQ(cast.frames, 1u);
}

// The foreground libvterm shows for the blinking X in row 1, column 21.
VTermColor foregroundOfX(const VtermTerminal& terminal) {
  VTermScreenCell cell = terminal.cell(1, 21);
  return cell.fg;
}

TEST(CastFrames, BlinkingTextBlinksWhileTheScreenStandsStill) {
  const ExportTimeline timeline;
  CastFrames cast;
  castPresent(cast, timeline, 0, Screen("X", 0x8E).view());  // blinking yellow on black
  const std::vector<Event> events = eventsOf(finishCast(cast, timeline, kSecond));
  ASSERT_EQ(events.size(), 4u);  // the first frame, then changes at 16, 32 and 48 frames
  const std::vector<double> times = {0.0, 16.0 / 60, 32.0 / 60, 48.0 / 60};
  VtermTerminal terminal(kCastRows, kCastColumns);
  for (std::size_t i = 0; i < events.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(events[i].time, times[i], 2e-6);
    terminal.feed(events[i].data);
    // Hiding keeps the character and turns its foreground black like the background, so the cell
    // reads X in both phases.
    EXPECT_EQ(shownAt(terminal, 1, 21), 'X');
    const VTermColor fg = foregroundOfX(terminal);
    ASSERT_TRUE(VTERM_COLOR_IS_RGB(&fg));
    const bool visible = i % 2 == 0;
    EXPECT_EQ(fg.rgb.red, visible ? 0xFF : 0x00);
    EXPECT_EQ(fg.rgb.blue, visible ? 0x55 : 0x00);
  }
  // Without a blinking character the screen standing still is one frame.
  CastFrames still;
  castPresent(still, timeline, 0, Screen("X", 0x0E).view());
  EXPECT_EQ(eventsOf(finishCast(still, timeline, kSecond)).size(), 1u);
}

TEST(CastFrames, AWaitForAKeyIsCutToTwoSecondsAndTheBlinkFramesOfTheCutWithIt) {
  ExportTimeline timeline;
  CastFrames cast;
  castPresent(cast, timeline, 0, Screen("X", 0x8E).view());
  // Of the wait from 0.5 s to 10.5 s, the part up to 2.5 s is kept. Blink frames fit at i * 16/60
  // s for i = 0 to 9 (2.4 s); the tenth would be at 2.67 s. With the NEXT screen that makes
  // eleven.
  const KeyWait wait{kSecond / 2, kSecond / 2 + 10 * kSecond};
  addWait(timeline, wait);
  castWait(cast, timeline, wait);
  castPresent(cast, timeline, wait.to, Screen("NEXT").view());
  const std::vector<Event> events = eventsOf(finishCast(cast, timeline, wait.to + kSecond));
  // Blink frames every 16/60 s up to the end of the kept 2 s (2.5 s), then the next screen.
  ASSERT_EQ(events.size(), 11u);
  for (std::size_t i = 0; i + 1 < events.size(); ++i)
    EXPECT_NEAR(events[i].time, static_cast<double>(i) * 16 / 60, 2e-6) << i;
  EXPECT_NEAR(events.back().time, 2.5, 2e-6);
  VtermTerminal terminal(kCastRows, kCastColumns);
  for (const Event& e : events)
    terminal.feed(e.data);
  EXPECT_EQ(shownAt(terminal, 1, 21), 'N');
  EXPECT_EQ(shownAt(terminal, 1, 24), 'T');
}

TEST(CastFrames, TheFirstFrameHomesAndClearsAndTheCapsKeepOtherSequencesOut) {
  const ExportTimeline timeline;
  CastFrames cast;
  castPresent(cast, timeline, 0, Screen("HELLO", 0x1F).view());
  const std::vector<Event> events = eventsOf(finishCast(cast, timeline, kSecond));
  ASSERT_EQ(events.size(), 1u);
  // Attributes are reset before the erase, since terminals may fill erased cells with the current
  // background colour.
  EXPECT_TRUE(events[0].data.starts_with("\x1b[H\x1b[0m\x1b[2J")) << jsonString(events[0].data);
  EXPECT_EQ(events[0].data.find("\x1b[?2026"), std::string::npos);
  EXPECT_EQ(events[0].data.find("\x1b[?1049"), std::string::npos);
  EXPECT_NE(events[0].data.find("38;2;255;255;255"), std::string::npos);  // 24-bit colour
}

}  // namespace
}  // namespace vorpax
