// The web backend against a page kept in memory: what reaches the canvas, how
// the worker waits for keys, what is stored, how the platform is put together,
// how shared slots are read, the recording of a game and the replay of one.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <deque>
#include <memory>
#include <optional>
#include <ostream>

#include "audio/beeping_speaker.h"
#include "pc/frame_clock.h"
#include "pc/palette.h"
#include "web/web_display.h"
#include "web/web_files.h"
#include "web/web_input.h"
#include "web/web_platform.h"
#include "web/web_recording.h"
#include "web/web_replay.h"
#include "web/web_shared.h"
#include "web/web_speaker.h"

namespace vorpax {
namespace {

using namespace std::chrono_literals;

}  // namespace

// GoogleTest finds PrintTo by argument-dependent lookup, which searches the namespace of PageSound
// but not an unnamed namespace inside it. That is why the unnamed namespace is closed before this
// function and opened again after it.
void PrintTo(const PageSound& event, std::ostream* out) {
  *out << (event.kind == PageSound::Kind::Tone ? "Tone" : "Off") << " at " << event.step
       << " divisor " << event.divisor << (event.afterSilence ? " after silence" : "");
}

namespace {

// The division is between whole numbers, so a fraction of a nanosecond is dropped. A span of
// several frames is computed as a multiple of this rounded value.
constexpr auto kFrame = std::chrono::nanoseconds(1'000'000'000 / kFramesPerSecond);

// A page whose clock moves only inside waitForSignal and sleepUntil, or when a test sets it. Waits
// of seconds or hours therefore take no real time, and times can be compared exactly. Whatever the
// backend sends is appended to a list or a string for the test to read.
struct FakePage final : WebPage {
  // The clock starts an hour past zero, so a time point left at its default cannot pass for the
  // present.
  WebTime clock = WebTime{} + 1h;
  std::deque<PageEvent> events;                     // handed over at the next take
  // Must be filled in order of time: only the front is looked at, so an early event queued behind
  // a late one would be held up by it.
  std::deque<std::pair<WebTime, PageEvent>> later;  // arrive at their time
  PictureSize size{320, 240};
  // frames and frameTimes grow together in showFrame, so the same index belongs to the same frame;
  // progress and progressTimes are paired in the same way.
  std::vector<WebFrame> frames;
  std::vector<WebTime> frameTimes;  // when each frame was shown
  std::vector<PageSound> sounds;
  std::vector<std::pair<std::string, std::string>> stored;
  // Reports are appended without a separator, so a comparison with a single text also shows that
  // it was reported only once.
  std::string errors;
  std::vector<std::string> recorded;  // the recording's lines
  std::vector<ReplayProgress> progress;
  std::vector<WebTime> progressTimes;  // when each was shown
  std::string refused;
  int waits = 0;

  WebTime now() override { return clock; }
  // Events already at hand end the wait without moving the clock. Otherwise the clock jumps to the
  // first later event due by the deadline, and only that one is handed in; failing that, it jumps
  // to the deadline and the answer is false. With an event one second ahead, a wait of 500 ms
  // returns false at 500 ms, and a following wait of a second returns true at 1 s.
  bool waitForSignal(WebTime until) override {
    ++waits;
    if (!events.empty()) return true;
    if (!later.empty() && later.front().first <= until) {
      // An event's time may already be past if the clock was moved on by a sleep or by the test.
      // Taking the maximum keeps the clock from running back.
      clock = std::max(clock, later.front().first);
      events.push_back(later.front().second);
      later.pop_front();
      return true;
    }
    clock = std::max(clock, until);
    return false;
  }
  // Sleeping past the time of a later event does not deliver it; it stays queued until a
  // waitForSignal picks it up.
  void sleepUntil(WebTime until) override { clock = std::max(clock, until); }
  // Each event is handed over once. Events in later are not seen here until waitForSignal has
  // moved them across.
  std::vector<PageEvent> takeEvents() override {
    std::vector<PageEvent> taken(events.begin(), events.end());
    events.clear();
    return taken;
  }
  PictureSize pictureSize() override { return size; }
  void showFrame(const WebFrame& frame) override {
    frames.push_back(frame);
    frameTimes.push_back(clock);
  }
  void playSound(const PageSound& event) override { sounds.push_back(event); }
  void storeFile(const std::string& name, const std::string& bytes) override {
    stored.emplace_back(name, bytes);
  }
  void reportError(std::string_view text) override { errors += text; }
  // The line is copied into a string of its own, because the view may refer to text that is gone
  // after the call.
  void recordLine(std::string_view line) override { recorded.emplace_back(line); }
  void showReplay(const ReplayProgress& shown) override {
    progress.push_back(shown);
    progressTimes.push_back(clock);
  }
  void refuseReplay(std::string_view why) override { refused += why; }
};

// A font whose glyph for 'A' is solid and every other glyph blank, so that a
// cell's pixels show its foreground or its background alone.
CodePageFont solidAFont() {
  CodePageFont font;
  font.glyphs['A'].fill(0xFF);
  return font;
}

// The array has room for the widest screen, but the cells are laid out with width as the row
// length, so changing width after writing cells moves them to other places.
struct Screen {
  int width = 40;
  std::array<Cell, kScreenRows * kMaxColumns> cells{};
  bool cursorShown = false;
  ScreenView view() const {
    ScreenView v;
    v.width = width;
    // The span covers only the rows at the current width and borrows the cells: the Screen must
    // outlive the view, and later writes show through it.
    v.cells = std::span<const Cell>(cells.data(), static_cast<std::size_t>(kScreenRows * width));
    v.cursorShown = cursorShown;
    return v;
  }
  // Rows and columns count from 1. At width 40, at(3, 5) is element 2 * 40 + 4 = 84.
  Cell& at(int row, int column) {
    return cells[static_cast<std::size_t>((row - 1) * width + (column - 1))];
  }
};

// The RGBA bytes of the frame at picture pixel (x, y), which must lie in one
// of its rectangles.
std::optional<std::array<std::uint8_t, 4>> pixelOfFrame(const WebFrame& frame, int x, int y) {
  // The bytes of all rectangles follow one another in rgba, each rectangle row by row with four
  // bytes a pixel. offset is where the current rectangle begins.
  std::size_t offset = 0;
  for (const PixelRect& r : frame.rects) {
    if (x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height) {
      // For a rectangle 4 pixels wide, the pixel one to the right and two down from its corner
      // lies at offset + (2 * 4 + 1) * 4 = offset + 36.
      const std::size_t at =
          offset + (static_cast<std::size_t>(y - r.y) * static_cast<std::size_t>(r.width) +
                    static_cast<std::size_t>(x - r.x)) *
                       4;
      return std::array<std::uint8_t, 4>{frame.rgba[at], frame.rgba[at + 1], frame.rgba[at + 2],
                                         frame.rgba[at + 3]};
    }
    // A rectangle that does not hold the pixel must still be stepped over, or every later one
    // would be read from the wrong place.
    offset += static_cast<std::size_t>(r.width) * static_cast<std::size_t>(r.height) * 4;
  }
  // An empty optional equals no colour, so comparing it with rgbaOf fails the test when the frame
  // did not send that pixel.
  return std::nullopt;
}

// Takes an index into the palette, not a cell's attribute: for attribute 0x1E the foreground is 14
// and the background 1. Alpha is fixed at 255, so each comparison also demands an opaque pixel.
std::array<std::uint8_t, 4> rgbaOf(int colour) {
  const Rgb c = kPcColours[static_cast<std::size_t>(colour)];
  return {c.red, c.green, c.blue, 255};
}

// The picture pixel in the middle of a cell.
std::pair<int, int> middleOf(const PictureLayout& layout, int row, int column) {
  // columnStart and rowStart are indexed by font pixels, not by cells, and give places relative to
  // the picture's left and top. With glyphs of 8 pixels, column 5 looks up entry 4 * 8 + 4 = 36,
  // well inside the cell at whatever scale the picture has.
  const int x =
      layout.left + layout.columnStart[static_cast<std::size_t>((column - 1) * kGlyphSize + 4)];
  const int y = layout.top + layout.rowStart[static_cast<std::size_t>((row - 1) * kGlyphSize + 4)];
  return {x, y};
}

// Three calls of present on one display show that it remembers what it last sent: the first must
// cover the picture, an unchanged screen must send nothing, and a changed cell must send little
// more than itself.
TEST(WebDisplay, DrawsTheWholePictureFirstThenOnlyWhatChanged) {
  FakePage page;
  const CodePageFont font = solidAFont();
  WebDisplay display(page, font);
  Screen screen;
  screen.at(3, 5) = Cell{'A', 0x1E};  // yellow on blue
  display.present(screen.view());
  ASSERT_EQ(page.frames.size(), 1u);
  // This refers into page.frames, whose elements may move when another frame is appended. It must
  // not be used after the present that draws the second frame.
  const WebFrame& first = page.frames[0];
  EXPECT_EQ(first.width, 320);
  EXPECT_EQ(first.height, 240);
  std::size_t pixels = 0;
  for (const PixelRect& r : first.rects)
    pixels += static_cast<std::size_t>(r.width * r.height);
  EXPECT_EQ(pixels, 320u * 240u);
  // Four bytes for each pixel and nothing more: pixelOfFrame depends on there being no padding
  // between rows or rectangles.
  EXPECT_EQ(first.rgba.size(), pixels * 4);
  const auto [x, y] = middleOf(first.layout, 3, 5);
  // The solid glyph shows the foreground of 0x1E, which is 14. Its neighbour in column 6 was never
  // written and shows the black background.
  EXPECT_EQ(pixelOfFrame(first, x, y), rgbaOf(14));
  const auto [bx, by] = middleOf(first.layout, 3, 6);
  EXPECT_EQ(pixelOfFrame(first, bx, by), rgbaOf(0));

  display.present(screen.view());
  EXPECT_EQ(page.frames.size(), 1u) << "the same screen again sends nothing";

  screen.at(10, 20) = Cell{'A', 0x04};  // red on black
  display.present(screen.view());
  ASSERT_EQ(page.frames.size(), 2u);
  const WebFrame& second = page.frames[1];
  std::size_t changed = 0;
  for (const PixelRect& r : second.rects)
    changed += static_cast<std::size_t>(r.width * r.height);
  // The limit is 76800 / 100 = 768 pixels. At 40 columns a cell is only 320 / 40 = 8 pixels wide,
  // so a redraw of the whole picture, or of many rows, goes over it.
  EXPECT_LT(changed, 320u * 240u / 100) << "one cell's pixels, not the picture";
  const auto [cx, cy] = middleOf(second.layout, 10, 20);
  EXPECT_EQ(pixelOfFrame(second, cx, cy), rgbaOf(4));
}

// nextChange tells a waiting caller when it must call refresh, and an empty answer means there is
// nothing to wake up for. The test goes through both reasons for an empty answer before it asks
// for a real time.
TEST(WebDisplay, RefreshFollowsTheBlinkAndTheCanvasSize) {
  FakePage page;
  const CodePageFont font = solidAFont();
  WebDisplay display(page, font);
  Screen screen;
  EXPECT_EQ(display.nextChange(page.clock), std::nullopt) << "nothing presented yet";
  display.present(screen.view());
  EXPECT_EQ(display.nextChange(page.clock), std::nullopt) << "nothing blinks";

  // In 0x8F the top bit asks for blinking and the low four bits give foreground 15, on background
  // 0.
  screen.at(1, 1) = Cell{'A', 0x8F};  // blinking white
  const WebTime start = page.clock;
  display.present(screen.view());
  const std::optional<WebTime> change = display.nextChange(page.clock);
  ASSERT_TRUE(change.has_value());
  EXPECT_EQ(*change - start, kFrame * kBlinkFrames);
  const std::size_t before = page.frames.size();
  // The clock is put exactly on the announced time, not after it, so refresh must already show the
  // other phase at that moment.
  page.clock = *change;
  display.refresh();
  ASSERT_EQ(page.frames.size(), before + 1);
  const auto [x, y] = middleOf(page.frames.back().layout, 1, 1);
  EXPECT_EQ(pixelOfFrame(page.frames.back(), x, y), rgbaOf(0)) << "hidden: the background";

  // No new screen is presented and the clock stands still, so the one extra frame can only come
  // from the new size. refresh has to ask the page for its size and redraw the cells it last got.
  page.size = PictureSize{800, 600};
  display.refresh();
  ASSERT_EQ(page.frames.size(), before + 2);
  EXPECT_EQ(page.frames.back().width, 800);
  EXPECT_EQ(page.frames.back().height, 600);
}

// Neither the event's kind nor the key's type is set, so this relies on a new PageEvent being a
// key that goes down.
PageEvent keyDown(std::string code, char32_t character, bool alt = false) {
  PageEvent event;
  event.key.code = std::move(code);
  event.key.character = character;
  event.key.alt = alt;
  return event;
}

PageEvent keyUp(std::string code) {
  // Built from a keydown without a character; only the type changes, so Alt counts as released.
  PageEvent event = keyDown(std::move(code), 0);
  event.key.type = WebKeyType::Up;
  return event;
}

// Keeps copies in the order of arrival and never drops one, so the size of received also shows a
// key delivered twice.
struct RecordingKeys final : KeySink {
  std::vector<KeyEvent> received;
  void keyDown(const KeyEvent& event) override { received.push_back(event); }
};

// The display and the wait work together here: the wait may sleep only until the next blink, must
// redraw then, and must go on waiting until a key comes.
TEST(WebInput, AWaitEndsWithTheFirstKeyAndDrawsTheBlinkMeanwhile) {
  FakePage page;
  const CodePageFont font = solidAFont();
  WebDisplay display(page, font);
  Screen screen;
  screen.at(1, 1) = Cell{'A', 0x8F};
  display.present(screen.view());
  const std::size_t before = page.frames.size();
  // A second of blinking (16 frames shown, 16 hidden), then a key.
  page.later.emplace_back(page.clock + 1s, keyDown("KeyA", 'a'));
  WebKeys keys;
  // An hour is allowed but the key comes after a second, so true means that the key ended the wait
  // and not the deadline.
  EXPECT_TRUE(waitForWebKey(keys, page, display, 1h));
  EXPECT_EQ(page.frames.size() - before, 3u) << "the blink's toggles at 16, 32 and 48 frames";
  RecordingKeys keyboard;
  // The mapped keys stay in keys.waiting until the hand-over function is called. The empty take()
  // at the end shows that it emptied the queue and did not merely copy it.
  keyHandOver(keys.waiting, keyboard)(0);
  ASSERT_EQ(keyboard.received.size(), 1u);
  EXPECT_EQ(keyboard.received[0], characterKey(30, 'a'));
  EXPECT_TRUE(keys.waiting.take().empty());
}

TEST(WebInput, ANewCanvasSizeIsDrawnBeforeTheWaitBlocks) {
  FakePage page;
  const CodePageFont font = solidAFont();
  WebDisplay display(page, font);
  Screen screen;
  display.present(screen.view());
  // The page's signal for the size came with the events the wait takes first.
  page.size = PictureSize{500, 400};
  // Noted before the wait moves the clock. If the wait blocked first, the new frame would carry
  // the key's time, ten seconds later.
  const WebTime resized = page.clock;
  page.later.emplace_back(page.clock + 10s, keyDown("KeyA", 'a'));
  WebKeys keys;
  EXPECT_TRUE(waitForWebKey(keys, page, display, 1h));
  ASSERT_EQ(page.frames.size(), 2u);
  EXPECT_EQ(page.frames.back().width, 500);
  EXPECT_EQ(page.frames.back().height, 400);
  EXPECT_EQ(page.frameTimes.back(), resized) << "drawn at once, not when the next key came";
}

// Nothing has been presented, so no blink wakes the wait; only the two events do. Neither gives a
// key event, and each time the wait must go on to its first deadline. Counting 50 ms anew after
// the event at 20 ms would end at 70 ms instead.
TEST(WebInput, AWaitTimesOutAndEventsWithoutKeysDoNotEndIt) {
  FakePage page;
  const CodePageFont font = solidAFont();
  WebDisplay display(page, font);
  WebKeys keys;
  page.later.emplace_back(page.clock + 10ms, keyUp("KeyA"));
  page.later.emplace_back(page.clock + 20ms, keyDown("ShiftLeft", 0));
  const WebTime start = page.clock;
  EXPECT_FALSE(waitForWebKey(keys, page, display, 50ms));
  EXPECT_EQ(page.clock - start, 50ms);
  EXPECT_TRUE(keys.waiting.take().empty());
}

// All four events arrive in one batch, so the loss of focus must take effect in its place between
// the digits and the release of Alt. The second batch is the same without that loss and types 65,
// which shows that the digits themselves would have counted.
TEST(WebInput, ALostFocusDropsAHalfTypedAltCode) {
  FakePage page;
  WebKeys keys;
  PageEvent one = keyDown("Numpad6", 0, true);
  PageEvent two = keyDown("Numpad5", 0, true);
  PageEvent focusLost;
  focusLost.kind = PageEvent::Kind::FocusLost;
  page.events = {one, two, focusLost, keyUp("AltLeft")};
  collectPageEvents(keys, page);
  EXPECT_TRUE(keys.waiting.take().empty()) << "no 'A' typed by a code begun before the focus went";

  page.events = {one, two, keyUp("AltLeft")};
  collectPageEvents(keys, page);
  const std::vector<KeyEvent> typed = keys.waiting.take();
  ASSERT_EQ(typed.size(), 1u);
  EXPECT_EQ(typed.front(), characterKey(0, 65));
}

TEST(WebFiles, APutInPlaceFileGoesWholeToThePage) {
  FakePage page;
  MemoryFiles files;
  // Ties the two together: from here on, a file put in place is also sent to page.storeFile.
  keepFilesOnPage(files, page);
  const TargetResult target = files.findTarget("SKORAX.DAT");
  ASSERT_EQ(target.error, FileError::None);
  const CreateResult created = files.createReplacement(target.target);
  ASSERT_EQ(created.error, FileError::None);
  // The content is written in two pieces of 3 and 5 bytes, and the page must get all 8 in one call
  // with the line end unchanged.
  EXPECT_EQ(files.write(created.handle, "AB,", 3).written, 3u);
  EXPECT_EQ(files.write(created.handle, " 0 \r\n", 5).written, 5u);
  EXPECT_TRUE(page.stored.empty()) << "nothing leaves before the file is in place";
  ASSERT_EQ(files.sync(created.handle), FileError::None);
  ASSERT_EQ(files.replace(created.handle), FileError::None);
  ASSERT_EQ(page.stored.size(), 1u);
  EXPECT_EQ(page.stored[0].first, target.target);
  EXPECT_EQ(page.stored[0].second, "AB, 0 \r\n");

  // A second replacement of the same name is begun and then removed by its handle. Neither the
  // page's copy nor the one in memory may change, though a byte had been written.
  const CreateResult dropped = files.createReplacement(target.target);
  files.write(dropped.handle, "x", 1);
  files.remove(dropped.handle);
  EXPECT_EQ(page.stored.size(), 1u) << "a discarded replacement is never stored";
  EXPECT_EQ(files.contents.at(target.target), "AB, 0 \r\n");
}

TEST(WebFiles, NoProgramIsFoundInABrowser) {
  FakePage page;
  MemoryFiles files;
  keepFilesOnPage(files, page);
  EXPECT_EQ(files.inspectProgram("MENU.EXE").error, FileError::NotFound);
}

TEST(WebSpeaker, TheBellIsABeepOfTheSpeaker) {
  FakePage page;
  WebSpeaker speaker(page);
  // The wrapper passes tones through to the page's speaker and turns a bell into a tone with a
  // fixed divisor and an end kBeepSteps later. The third argument of toneStarted does not appear
  // in what the page gets.
  BeepingSpeaker beeper(speaker);
  beeper.toneStarted(10, 3977, 4);
  beeper.speakerOff(14);
  beeper.bell(20);
  beeper.soundStopped(30);
  // The beep's end is sent at once; the stop that cuts it comes after it, and
  // the page's speaker lets the later event win.
  const std::vector<PageSound> expected = {
      {PageSound::Kind::Tone, 10, 3977, true},
      {PageSound::Kind::Off, 14, 0},
      {PageSound::Kind::Tone, 20, kBeepDivisor},
      {PageSound::Kind::Off, 20 + kBeepSteps, 0},
      {PageSound::Kind::Off, 30, 0},
  };
  // Only the first tone is marked as following silence. The beep at step 20 is not, since the
  // speaker had been off only since step 14.
  EXPECT_EQ(page.sounds, expected);
}

TEST(WebSpeaker, OnlyATonePastHalfASecondOfSilenceWakesThePagesAudio) {
  FakePage page;
  WebSpeaker speaker(page);
  // Nothing sounded before, so the first tone counts as one after silence.
  speaker.toneStarted(100, 1000, 5);  // the first tone of the run
  speaker.toneStarted(105, 1200, 5);  // gapless after it
  speaker.speakerOff(110);
  // The speaker went off at 110 and this tone comes one step short of kSilenceSteps later, so it
  // must not be marked. The last tone, exactly kSilenceSteps after its rest began, must be.
  speaker.toneStarted(110 + kSilenceSteps - 1, 900, 5);  // a short rest
  speaker.soundStopped(500);
  // A stop while already silent must not restart the count. Counted from 600, the last tone would
  // come 100 steps too early to be marked.
  speaker.soundStopped(600);  // already off: the rest began at 500
  speaker.toneStarted(500 + kSilenceSteps, 900, 5);
  std::vector<bool> wakes;
  for (const PageSound& sound : page.sounds)
    if (sound.kind == PageSound::Kind::Tone) wakes.push_back(sound.afterSilence);
  EXPECT_EQ(wakes, (std::vector<bool>{true, false, false, true}));
}

// A PSF1 console font of 256 8x8 glyphs, glyph 'A' solid and the others
// blank, whose Unicode table gives the ASCII glyphs their characters.
std::vector<std::uint8_t> psfBytes() {
  // The four bytes of the header: two of magic number, the mode that announces a Unicode table,
  // and the glyph height of 8 rows.
  std::vector<std::uint8_t> bytes = {0x36, 0x04, 0x02, 8};
  // Each glyph is 8 bytes, one for each row of eight pixels, which makes 256 * 8 = 2048 bytes.
  // They must all come before the table.
  for (int g = 0; g < 256; ++g)
    bytes.insert(bytes.end(), 8, static_cast<std::uint8_t>(g == 'A' ? 0xFF : 0));
  // A glyph's entry lists its characters as 16-bit values, low byte first, and ends with 0xFF
  // 0xFF. 'A' gives 65, 0, 0xFF, 0xFF, while a glyph outside 32 to 126 gets the end mark alone,
  // which keeps the later entries in step with their glyphs.
  for (int g = 0; g < 256; ++g) {
    if (g >= 32 && g < 127) bytes.insert(bytes.end(), {static_cast<std::uint8_t>(g), 0});
    bytes.insert(bytes.end(), {0xFF, 0xFF});
  }
  return bytes;
}

// Uses the platform as the program does, through its display, speaker, files and system, and looks
// at the page to see that each call arrived.
TEST(WebPlatform, EachPartReachesThePage) {
  FakePage page;
  RecordingKeys keyboard;
  std::string error;
  // A failed open returns null and puts the reason in error, so the pointer is checked before
  // anything is done with it.
  const std::unique_ptr<WebPlatform> web = WebPlatform::open(page, psfBytes(), keyboard, error);
  ASSERT_NE(web, nullptr) << error;
  const Platform platform = web->platform();

  Screen screen;
  screen.at(1, 1) = Cell{'A', 0x0F};
  platform.display.present(screen.view());
  ASSERT_EQ(page.frames.size(), 1u);
  const auto [x, y] = middleOf(page.frames[0].layout, 1, 1);
  // A solid 'A' with attribute 0x0F shows colour 15 only if the glyphs read from psfBytes are the
  // ones that are drawn.
  EXPECT_EQ(pixelOfFrame(page.frames[0], x, y), rgbaOf(15)) << "drawn with the font given";

  platform.speaker.bell(20);  // a beep of the speaker: the speaker is behind a BeepingSpeaker
  const std::vector<PageSound> beep = {{PageSound::Kind::Tone, 20, kBeepDivisor, true},
                                       {PageSound::Kind::Off, 20 + kBeepSteps, 0}};
  EXPECT_EQ(page.sounds, beep);

  const TargetResult target = platform.files.findTarget("SKORAX.DAT");
  const CreateResult created = platform.files.createReplacement(target.target);
  platform.files.write(created.handle, "AB", 2);
  ASSERT_EQ(platform.files.replace(created.handle), FileError::None);
  ASSERT_EQ(page.stored.size(), 1u) << "the files are kept on the page";
  EXPECT_EQ(page.stored[0].second, "AB");

  EXPECT_EQ(platform.system.startProgram("MENU.EXE", {}), StartFailure::BadFormat);
  platform.system.reportError("stopped");
  EXPECT_EQ(page.errors, "stopped");
}

TEST(WebPlatform, APageKeyReachesTheKeyboardWhenThePacerTakesIt) {
  FakePage page;
  RecordingKeys keyboard;
  std::string error;
  const std::unique_ptr<WebPlatform> web = WebPlatform::open(page, psfBytes(), keyboard, error);
  ASSERT_NE(web, nullptr) << error;
  page.later.emplace_back(page.clock + 2s, keyDown("KeyA", 'a'));
  // The key comes two seconds into the wait, and idle returns the program time that matches. The
  // key has reached the keyboard by the time idle returns, unlike in a replay, where reachTime
  // delivers it.
  const ProgramTicks after = web->platform().pacer.idle(0, IdleKind::WaitKey);
  EXPECT_EQ(after, ticksOfDuration(2s)) << "program time goes on from the real time of the key";
  ASSERT_EQ(keyboard.received.size(), 1u);
  EXPECT_EQ(keyboard.received[0], characterKey(30, 'a'));
}

TEST(WebPlatform, AFontThatIsNoConsoleFontIsRefused) {
  FakePage page;
  RecordingKeys keyboard;
  std::string error;
  const std::vector<std::uint8_t> bytes = {1, 2, 3, 4};
  EXPECT_EQ(WebPlatform::open(page, bytes, keyboard, error), nullptr);
  // rfind with position 0 looks only at the start, so a result of 0 means that the text begins
  // with the prefix. The next check demands that a reason follows it.
  EXPECT_EQ(error.rfind("The console font cannot be read: ", 0), 0u) << error;
  EXPECT_GT(error.size(), std::string("The console font cannot be read: ").size());
}

// A slot as the page writes it.
std::array<std::int32_t, kSlotWords> slotOf(std::int32_t kind, std::int32_t bits,
                                            std::int32_t character, std::string_view code) {
  // Word 0 is the kind, word 1 the modifier bits, word 2 the character and word 3 the code's
  // length in bytes. The code follows from word 4, four bytes to a word with the first one lowest:
  // "KeyA" becomes 0x4179654B. The code must fit in the words that remain.
  std::array<std::int32_t, kSlotWords> slot{};
  slot[0] = kind;
  slot[1] = bits;
  slot[2] = character;
  slot[3] = static_cast<std::int32_t>(code.size());
  for (std::size_t i = 0; i < code.size(); ++i)
    slot[4 + i / 4] |= static_cast<std::int32_t>(static_cast<unsigned char>(code[i]))
                       << (8 * (i % 4));
  return slot;
}

// The first two slots share out the seven modifier bits: 1 | 32 must set shift and numLock alone,
// and the other five bits the other five flags. A bit read into the wrong group fails one of the
// two.
TEST(WebShared, SlotsReadBackAsThePageWroteThem) {
  const auto down = slotOf(0, 1 | 32, 'A', "KeyA");
  const PageEvent a = pageEventOfSlot(down.data());
  EXPECT_EQ(a.kind, PageEvent::Kind::Key);
  EXPECT_EQ(a.key.type, WebKeyType::Down);
  EXPECT_EQ(a.key.code, "KeyA");
  EXPECT_EQ(a.key.character, U'A');
  EXPECT_TRUE(a.key.shift);
  EXPECT_TRUE(a.key.numLock);
  EXPECT_FALSE(a.key.ctrl || a.key.alt || a.key.altGraph || a.key.meta || a.key.capsLock);

  // This code is 14 bytes long, so it runs over four words and leaves the last two bytes unused.
  // The length word, not a zero byte, says where it ends.
  const auto up = slotOf(1, 2 | 4 | 8 | 16 | 64, 0x20AC, "NumpadMultiply");
  const PageEvent b = pageEventOfSlot(up.data());
  EXPECT_EQ(b.key.type, WebKeyType::Up);
  EXPECT_EQ(b.key.code, "NumpadMultiply");
  EXPECT_EQ(b.key.character, U'\u20AC');
  EXPECT_TRUE(b.key.ctrl && b.key.alt && b.key.altGraph && b.key.meta && b.key.capsLock);
  EXPECT_FALSE(b.key.shift || b.key.numLock);

  const auto lost = slotOf(2, 0, 0, "");
  EXPECT_EQ(pageEventOfSlot(lost.data()).kind, PageEvent::Kind::FocusLost);
}

TEST(WebShared, AMalformedSlotGivesNoCharacterAndACodeCutToTheSlot) {
  // 0x110000 is one past the last Unicode code point, 0x10FFFF. It is read as no character, while
  // the rest of the slot is still used.
  auto slot = slotOf(0, 0, 0x110000, "");
  slot[3] = 1000;  // longer than a slot holds
  for (int i = 4; i < kSlotWords; ++i)
    slot[static_cast<std::size_t>(i)] = 0x41414141;
  const PageEvent event = pageEventOfSlot(slot.data());
  EXPECT_EQ(event.key.character, 0u);
  EXPECT_EQ(event.key.code, std::string(static_cast<std::size_t>(kMaxCodeBytes), 'A'));
  // A negative length must give an empty code; converted to an unsigned size, it would become
  // enormous.
  slot[3] = -5;
  EXPECT_EQ(pageEventOfSlot(slot.data()).key.code, "");
}

// For the controls of a replay, word 1 holds the value, the same word that carries the modifier
// bits of a key.
TEST(WebShared, AReplaysControlSlotsReadBackWithTheirValues) {
  const auto pause = slotOf(kReplayPauseSlot, 1, 0, "");
  const PageEvent paused = pageEventOfSlot(pause.data());
  EXPECT_EQ(paused.kind, PageEvent::Kind::ReplayPause);
  EXPECT_EQ(paused.value, 1);
  const auto speed = slotOf(kReplaySpeedSlot, 4, 0, "");
  const PageEvent faster = pageEventOfSlot(speed.data());
  EXPECT_EQ(faster.kind, PageEvent::Kind::ReplaySpeed);
  EXPECT_EQ(faster.value, 4);
}

TEST(WebRecording, TheHeadingSaysWhatMadeItAndWhen) {
  // 1970 had 365 days, so the first term reaches the start of 1971, and 3661 = 3600 + 60 + 1 adds
  // one hour, one minute and one second.
  const std::string heading = webRecordingHeading(86400 * 365 + 3661);  // 1971-01-01 01:01:01
  // The fixed beginning matters to readReplayScript, which refuses a text without it as no
  // recording.
  EXPECT_EQ(heading.rfind(kRecordingHeading, 0), 0u) << heading;
  EXPECT_NE(heading.find("the vorpax web page on 1971-01-01 01:01:01 UTC"), std::string::npos)
      << heading;
}

// The page's keys as the pacer takes them and the recording notes them: the
// recording replays them at the very program times they were taken.
TEST(WebRecording, EveryKeyThePacerTakesIsALineThatParsesBackToIt) {
  FakePage page;
  RecordingKeys keyboard;
  std::string error;
  const std::unique_ptr<WebPlatform> web =
      WebPlatform::open(page, psfBytes(), keyboard, error, {.keyTaken = recordOnPage(page, 0)});
  ASSERT_NE(web, nullptr) << error;
  // recordOnPage writes the heading when it is called, before a key is taken. The function it
  // returns is then run for each key the pacer takes.
  ASSERT_EQ(page.recorded.size(), 1u) << "the heading comes first";
  page.later.emplace_back(page.clock + 2s, keyDown("KeyA", 'a'));
  page.later.emplace_back(page.clock + 3s, keyDown("F1", 0));
  Pacer& pacer = web->platform().pacer;
  const ProgramTicks first = pacer.idle(0, IdleKind::WaitKey);
  // Program time goes on from what the first wait returned, so the second key is noted at a later
  // time and the lines stay in order.
  const ProgramTicks second = pacer.idle(first, IdleKind::WaitKey);
  ASSERT_EQ(keyboard.received.size(), 2u);
  ASSERT_EQ(page.recorded.size(), 3u);

  std::string text;
  // The page gets its lines without a line end. It has to be added to each, the last one too, or
  // the reader would take that line as cut off.
  for (const std::string& line : page.recorded)
    text += line + "\n";
  const ReplayScript script = readReplayScript(text);
  ASSERT_TRUE(script.events) << script.error;
  ASSERT_EQ(script.events->size(), 2u);
  // The times are compared exactly, not within a margin: a key replayed even one tick off could
  // find the program in another state.
  EXPECT_EQ((*script.events)[0].timing, ScriptTiming{AtTicks{first}});
  EXPECT_EQ((*script.events)[0].keys, std::vector<KeyEvent>{keyboard.received[0]});
  EXPECT_EQ((*script.events)[1].timing, ScriptTiming{AtTicks{second}});
  EXPECT_EQ((*script.events)[1].keys, std::vector<KeyEvent>{keyboard.received[1]});
  // A recording has no end mark of its own; its end is the time of its last line.
  EXPECT_EQ(script.endTicks, second);
}

// What the page may be given to replay, and what it says of it: the start
// of the reason it refuses it, or of the warning it plays it with.
struct ReplayScriptCase {
  const char* name;
  std::string text;
  const char* error;    // nullptr: it replays
  // A null pointer here demands an empty warning; it does not mean that the warning goes
  // unchecked.
  const char* warning;  // nullptr: none
  // Compared only in rows that replay, so the refused ones leave it at 0.
  ProgramTicks endTicks = 0;
};

// Must stand above the table that uses it: both are set up at run time, in the order in which they
// are defined in this file.
const std::string kHeading = std::string(kRecordingHeading) + "a test\n";

// In ACutOffRecording the third line has no line end, so it is dropped with a warning and the
// recording ends at the line before it, at 100 ticks. TooLarge has kMaxScriptBytes line ends on
// top of the heading, so it exceeds the limit by the heading's length.
const ReplayScriptCase kReplayScriptCases[] = {
    {"ARecording", kHeading + "@100t key Enter\n@2000t type y\n", nullptr, nullptr, 2000},
    {"ACutOffRecording", kHeading + "@100t key Enter\n@2000t ty", nullptr,
     "the recording ends early: line 3 is cut off", 100},
    {"AKeyScriptThatIsNoRecording", "@100t key Enter\n", "it is no vorpax recording", nullptr},
    {"NothingAtAll", "", "it is no vorpax recording", nullptr},
    {"AFaultyLine", kHeading + "@100t key Enter\n@200t key Nonsense\n",
     "line 3: unknown key name \"Nonsense\"", nullptr},
    {"TimesThatRunBack", kHeading + "@200t key Enter\n@100t key Enter\n", "line 3: ", nullptr},
    {"TooLarge", kHeading + std::string(kMaxScriptBytes, '\n'), "it is larger than 8 MiB", nullptr},
};

class ReplayScripts : public ::testing::TestWithParam<ReplayScriptCase> {};

TEST_P(ReplayScripts, AreReplayedOrRefusedInOneLine) {
  const ReplayScriptCase& c = GetParam();
  const ReplayScript script = readReplayScript(c.text);
  // A refused text has no events to look at, so this branch checks the reason and returns before
  // the rest reads them.
  if (c.error != nullptr) {
    EXPECT_FALSE(script.events);
    EXPECT_EQ(script.error.rfind(c.error, 0), 0u) << script.error;
    EXPECT_EQ(script.error.find('\n'), std::string::npos) << script.error;
    return;
  }
  ASSERT_TRUE(script.events) << script.error;
  EXPECT_EQ(script.endTicks, c.endTicks);
  if (c.warning == nullptr) {
    EXPECT_EQ(script.warning, "");
  } else {
    EXPECT_EQ(script.warning.rfind(c.warning, 0), 0u) << script.warning;
  }
}

INSTANTIATE_TEST_SUITE_P(Texts, ReplayScripts, ::testing::ValuesIn(kReplayScriptCases),
                         [](const ::testing::TestParamInfo<ReplayScriptCase>& info) {
                           return std::string(info.param.name);
                         });

// What value means depends on the kind: for ReplayPause 1 holds and 0 goes on, for ReplaySpeed it
// is the factor asked for.
PageEvent replayControl(PageEvent::Kind kind, int value) {
  PageEvent event;
  event.kind = kind;
  event.value = value;
  return event;
}

// A replay on the fake page: the recording's keys, the platform opened as a
// replay opens it, and the keyboard the keys reach.
struct ReplayOnPage {
  // The lines are given without the heading, which is put in front here. The script and the opened
  // platform must both exist before the WebReplay is made from them.
  explicit ReplayOnPage(const std::string& lines) {
    script = readReplayScript(kHeading + lines);
    std::string error;
    // The platform gets pageKeys as its key sink, while the replay below gets keyboard. That keeps
    // the player's keys apart from the recording's, so a test can tell where a key came from.
    web =
        WebPlatform::open(page, psfBytes(), pageKeys, error, {.keyTaken = {}, .keepFiles = false});
    // GoogleTest's ASSERT macros cannot be used in a constructor, so a failure is noted by hand
    // and replay stays null. Each test must therefore check replay before it calls pacer().
    if (!script.events || !web) {
      ADD_FAILURE() << script.error << error;
      return;
    }
    replay = std::make_unique<WebReplay>(page, *web, keyboard, script);
    // Taken last, so that elapsed() measures only what the test does afterwards.
    start = page.clock;
  }
  // The pacer of the replay, not that of the WebPlatform beneath it, which knows nothing of the
  // recording.
  Pacer& pacer() { return replay->platform().pacer; }
  std::chrono::nanoseconds elapsed() const { return page.clock - start; }

  // Members are destroyed from the last to the first, so the replay goes before the platform,
  // script, keyboard and page it was made from. Keep them in this order.
  FakePage page;
  RecordingKeys keyboard;
  NoPageKeys pageKeys;
  ReplayScript script;
  std::unique_ptr<WebPlatform> web;
  std::unique_ptr<WebReplay> replay;
  WebTime start;
};

TEST(WebReplay, KeysReachTheKeyboardAtTheirProgramTimesAtTheRecordingsPace) {
  const ProgramTicks at = ticksOfDuration(3s);
  ReplayOnPage run("@" + std::to_string(at) + "t type a\n");
  ASSERT_NE(run.replay, nullptr);
  // The program waits for a key: program time comes to the key's at the
  // page's pace, and the key reaches the keyboard when that time is reached.
  const ProgramTicks after = run.pacer().idle(0, IdleKind::WaitKey);
  EXPECT_EQ(after, at);
  EXPECT_GE(run.elapsed(), durationOfTicks(at) - 1ms);
  EXPECT_LE(run.elapsed(), durationOfTicks(at) + 1ms);
  EXPECT_TRUE(run.keyboard.received.empty());
  // Without this call the key would stay undelivered: idle only brings program time up to the
  // key's.
  run.pacer().reachTime(after);
  ASSERT_EQ(run.keyboard.received.size(), 1u);
  EXPECT_EQ(run.keyboard.received[0], (*run.script.events)[0].keys[0]);
}

// One key is already waiting and the other arrives halfway through the wait, so both ways in are
// tried. Neither may reach the keyboard or cut the wait short.
TEST(WebReplay, ThePagesKeysReachNothing) {
  ReplayOnPage run("@" + std::to_string(ticksOfDuration(1s)) + "t type a\n");
  ASSERT_NE(run.replay, nullptr);
  run.page.events.push_back(keyDown("KeyB", 'b'));
  run.page.later.emplace_back(run.page.clock + 500ms, keyDown("KeyC", 'c'));
  const ProgramTicks after = run.pacer().idle(0, IdleKind::WaitKey);
  run.pacer().reachTime(after);
  ASSERT_EQ(run.keyboard.received.size(), 1u) << "the recording's key alone";
  EXPECT_EQ(run.keyboard.received[0], (*run.script.events)[0].keys[0]);
}

TEST(WebReplay, APauseHoldsProgramTimeUntilTheReplayGoesOn) {
  ReplayOnPage run("@" + std::to_string(ticksOfDuration(10s)) + "t type a\n");
  ASSERT_NE(run.replay, nullptr);
  // Paused a second in, on again five seconds later: program time 2 s is
  // reached seven seconds in.
  run.page.later.emplace_back(run.start + 1s, replayControl(PageEvent::Kind::ReplayPause, 1));
  run.page.later.emplace_back(run.start + 6s, replayControl(PageEvent::Kind::ReplayPause, 0));
  // One second of play, five of pause and one more of play make seven seconds of real time for two
  // of program time.
  run.pacer().reachTime(ticksOfDuration(2s));
  EXPECT_GE(run.elapsed(), 7s);
  EXPECT_LE(run.elapsed(), 7s + 1ms);
  // The page was told of the pause at once, and of nothing while it lasted.
  const std::vector<ReplayProgress>& shown = run.page.progress;
  // Finds the first report that says paused. The one after it must already be the end of the
  // pause, which shows that nothing was reported in between.
  const auto paused =
      std::find_if(shown.begin(), shown.end(), [](const ReplayProgress& p) { return p.paused; });
  ASSERT_NE(paused, shown.end());
  const auto index = static_cast<std::size_t>(paused - shown.begin());
  EXPECT_EQ(run.page.progressTimes[index], run.start + 1s);
  EXPECT_EQ(paused->ticks, ticksOfDuration(1s));
  EXPECT_EQ(paused->endTicks, ticksOfDuration(10s));
  // Guards the element read next, in case the pause was the last thing reported.
  ASSERT_LT(index + 1, shown.size());
  EXPECT_FALSE(shown[index + 1].paused);
  EXPECT_EQ(shown[index + 1].ticks, ticksOfDuration(1s)) << "on from where it stood";
  EXPECT_EQ(run.page.progressTimes[index + 1], run.start + 6s);
}

// A speed the page asks for, and the real time program time 8 s then takes.
struct SpeedCase {
  const char* name;
  int asked;
  // The factor that is really used: the highest of 1, 2, 4 and 8 that does not exceed the one
  // asked for, so 3 gives 2 and 100 gives 8. A request of 0 gives the lowest, 1.
  int speed;
};

const SpeedCase kSpeedCases[] = {
    {"Once", 1, 1},
    {"Twice", 2, 2},
    {"FourTimes", 4, 4},
    {"EightTimes", 8, 8},
    {"ThreeIsTwice", 3, 2},
    {"BeyondTheFastest", 100, 8},
    {"NoneIsTheSlowest", 0, 1},
};

class ReplaySpeeds : public ::testing::TestWithParam<SpeedCase> {};

TEST_P(ReplaySpeeds, PlayTheRecordingFasterByTheirFactor) {
  const SpeedCase& c = GetParam();
  // The recording's only key lies at 20 s, so the 8 s measured below meet neither a key nor the
  // end of the recording.
  ReplayOnPage run("@" + std::to_string(ticksOfDuration(20s)) + "t type a\n");
  ASSERT_NE(run.replay, nullptr);
  // Queued before time starts to run, so the whole stretch is played at the new speed. At factor 4
  // the 8 s take 2 s.
  run.page.events.push_back(replayControl(PageEvent::Kind::ReplaySpeed, c.asked));
  run.pacer().reachTime(ticksOfDuration(8s));
  const auto expected = std::chrono::nanoseconds(8s) / c.speed;
  EXPECT_GE(run.elapsed(), expected - 1ms);
  EXPECT_LE(run.elapsed(), expected + 1ms);
  ASSERT_FALSE(run.page.progress.empty());
  // The page is told the speed in use, not the one it asked for: after a request for 3 it must
  // show 2.
  EXPECT_EQ(run.page.progress.back().speed, c.speed);
}

INSTANTIATE_TEST_SUITE_P(Speeds, ReplaySpeeds, ::testing::ValuesIn(kSpeedCases),
                         [](const ::testing::TestParamInfo<SpeedCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(WebReplay, ThePageIsToldWhereTheReplayStandsAsItPlays) {
  ReplayOnPage run("@" + std::to_string(ticksOfDuration(10s)) + "t type a\n");
  ASSERT_NE(run.replay, nullptr);
  run.pacer().idle(0, IdleKind::WaitKey);  // ten seconds of waiting for the recording's key
  const std::vector<ReplayProgress>& shown = run.page.progress;
  // Dividing one duration by another gives a plain number, the count of whole intervals in ten
  // seconds.
  ASSERT_GE(shown.size(), 10s / kReplayProgressInterval);
  for (std::size_t i = 1; i < shown.size(); ++i) {
    EXPECT_GE(shown[i].ticks, shown[i - 1].ticks);
    // The gap is measured on the page's clock, so even a long wait for a key has to be broken up
    // to send reports. Program time may stand still between two reports but must not run back.
    EXPECT_LE(run.page.progressTimes[i] - run.page.progressTimes[i - 1], kReplayProgressInterval);
  }
  EXPECT_EQ(shown.back().endTicks, ticksOfDuration(10s));
}

// The first wait brings the time to the only key and reachTime delivers it. After that no key is
// left that could end a wait, so the next idle stops the run with an exception instead of blocking
// forever.
TEST(WebReplay, EndsWhenTheProgramWaitsOnceTheRecordingIsOver) {
  ReplayOnPage run("@100t type a\n");
  ASSERT_NE(run.replay, nullptr);
  const ProgramTicks after = run.pacer().idle(0, IdleKind::WaitKey);
  run.pacer().reachTime(after);
  try {
    run.pacer().idle(after, IdleKind::WaitKey);
    // Reached only if idle returned normally, which would otherwise let the test pass without a
    // check.
    ADD_FAILURE() << "the replay went on past its recording";
  } catch (const RunStopped& stopped) {
    EXPECT_EQ(stopped.exitCode, kExitReplayOver);
  }
}

TEST(WebReplay, KeepsNoFileOnThePage) {
  ReplayOnPage run("@100t type a\n");
  ASSERT_NE(run.replay, nullptr);
  Files& files = run.replay->platform().files;
  // The same steps as on a platform that keeps its files, but this one was opened with keepFiles
  // false. The replacement must still succeed, so that the program carries on as it did when
  // recorded, while the page's stored files stay untouched.
  const CreateResult created = files.createReplacement(files.findTarget("SKORAX.DAT").target);
  files.write(created.handle, "AB", 2);
  ASSERT_EQ(files.replace(created.handle), FileError::None);
  EXPECT_TRUE(run.page.stored.empty());
}

}  // namespace
}  // namespace vorpax
