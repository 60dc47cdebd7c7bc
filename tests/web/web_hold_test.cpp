// The page's hold and what the worker tells the page the program waits for,
// against a page kept in memory: program time stands still while the page
// holds the program, whether it paces or waits for a key; the page is told
// of any key, a line, a yes/no question and play as the program comes to them.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "web/web_input_pacer.h"
#include "web/web_platform.h"
#include "web/web_question.h"

namespace vorpax {
namespace {

using namespace std::chrono_literals;

// A page whose clock moves only as the worker waits, which holds the program
// from `holdFrom` to `holdUntil` (signalling at both) and hands over one key
// at `keyAt`.
struct HoldingPage final : WebPage {
  WebTime start = WebTime{} + 1h;
  WebTime clock = start;
  WebTime holdFrom = WebTime::max();
  WebTime holdUntil = WebTime::max();
  WebTime keyAt = WebTime::max();
  bool keyTaken = false;
  std::vector<PageInput> inputs;

  WebTime now() override { return clock; }
  bool held() override { return clock >= holdFrom && clock < holdUntil; }
  bool waitForSignal(WebTime until) override {
    for (const WebTime signal : {holdFrom, holdUntil, keyAt}) {
      if (signal > clock && signal <= until) {
        clock = signal;
        return true;
      }
    }
    clock = std::max(clock, until);
    return false;
  }
  void sleepUntil(WebTime until) override { clock = std::max(clock, until); }
  std::vector<PageEvent> takeEvents() override {
    if (keyTaken || clock < keyAt) return {};
    keyTaken = true;
    PageEvent event;
    event.key.code = "KeyA";
    event.key.character = 'a';
    return {event};
  }
  PictureSize pictureSize() override { return {}; }
  void showFrame(const WebFrame&) override {}
  void playSound(const PageSound&) override {}
  void storeFile(const std::string&, const std::string&) override {}
  void reportError(std::string_view) override {}
  void recordLine(std::string_view) override {}
  void showReplay(const ReplayProgress&) override {}
  void refuseReplay(std::string_view) override {}
  void showInput(PageInput input) override { inputs.push_back(input); }
};

struct NoKeys final : KeySink {
  void keyDown(const KeyEvent&) override {}
};

// A PSF1 console font of 256 blank 8x8 glyphs.
std::vector<std::uint8_t> blankFont() {
  std::vector<std::uint8_t> bytes = {0x36, 0x04, 0x00, 8};
  bytes.insert(bytes.end(), 256 * 8, 0);
  return bytes;
}

std::unique_ptr<WebPlatform> openOn(HoldingPage& page, KeySink& keys) {
  std::string error;
  std::unique_ptr<WebPlatform> web = WebPlatform::open(page, blankFont(), keys, error);
  EXPECT_NE(web, nullptr) << error;
  return web;
}

TEST(WebHold, ProgramTimeStandsStillWhileThePageHoldsAPacingProgram) {
  HoldingPage page;
  NoKeys keys;
  const std::unique_ptr<WebPlatform> web = openOn(page, keys);
  Pacer& pacer = web->platform().pacer;
  pacer.reachTime(ticksOfDuration(1s));
  EXPECT_EQ(page.clock, page.start + 1s);
  page.holdFrom = page.start + 1s;
  page.holdUntil = page.start + 6s;
  pacer.reachTime(ticksOfDuration(1500ms));
  EXPECT_EQ(page.clock, page.start + 6500ms) << "the five seconds held are left out";
  pacer.reachTime(ticksOfDuration(2s));
  EXPECT_EQ(page.clock, page.start + 7s) << "and stay left out";
}

TEST(WebHold, AHoldDuringAWaitForAKeyIsLeftOutOfProgramTime) {
  HoldingPage page;
  NoKeys keys;
  const std::unique_ptr<WebPlatform> web = openOn(page, keys);
  page.holdFrom = page.start + 2s;
  page.holdUntil = page.start + 7s;
  page.keyAt = page.start + 9s;
  const ProgramTicks after = web->platform().pacer.idle(ticksOfDuration(1s), IdleKind::WaitKey);
  EXPECT_TRUE(page.keyTaken);
  EXPECT_EQ(after, ticksOfDuration(4s)) << "nine seconds waited, five of them held";
}

// A 40-column screen with `row` at the top, the cursor after it.
ScreenCopy screenWith(const std::string& row) {
  ScreenCopy screen;
  screen.width = 40;
  for (std::size_t i = 0; i < row.size(); ++i)
    screen.cells[i].code = static_cast<std::uint8_t>(row[i]);
  screen.cursorRow = 1;
  screen.cursorColumn = static_cast<int>(row.size()) + 1;
  return screen;
}

struct QuestionCase {
  const char* name;
  const char* row;
  bool yesOrNo;
};

class Questions : public ::testing::TestWithParam<QuestionCase> {};

TEST_P(Questions, AreYesOrNoWhenTheirPromptSaysSo) {
  EXPECT_EQ(asksYesOrNo(screenWith(GetParam().row)), GetParam().yesOrNo);
}

INSTANTIATE_TEST_SUITE_P(
    WebInput, Questions,
    ::testing::Values(QuestionCase{"PlayAgain", "PLAY AGAIN (Y OR N)? ", true},
                      QuestionCase{"PlayAgainAnswered", "PLAY AGAIN (Y OR N)? YES", true},
                      QuestionCase{"Instructions", "DO YOU WANT INSTRUCTIONS? y", true},
                      QuestionCase{"Name", "AH....YOUR NAME PLEASE ? ", false},
                      QuestionCase{"NameTypedLikeAQuestion", "AH....YOUR NAME PLEASE ? (Y OR N)",
                                   false},
                      QuestionCase{"Number", "YOUR LAST SCORE ? 7", false},
                      QuestionCase{"NoPrompt", "Hit any key to return to system", false}),
    [](const ::testing::TestParamInfo<QuestionCase>& info) { return info.param.name; });

// A pacer whose waits end at once, a second later.
struct QuickPacer final : Pacer {
  PaceDecision reachTime(ProgramTicks now) override { return {now + kPaceInterval, false}; }
  ProgramTicks idle(ProgramTicks now, IdleKind) override { return now + kTimerHz; }
};

TEST(WebInput, ThePageIsToldWhatTheProgramWaitsForWhenItChanges) {
  HoldingPage page;
  QuickPacer quick;
  bool yesOrNo = false;
  WebInputPacer pacer(quick, page, [&] { return yesOrNo; });
  ProgramTicks now = pacer.idle(0, IdleKind::Poll);
  now = pacer.idle(now, IdleKind::Poll);
  now = pacer.idle(now, IdleKind::WaitKey);
  EXPECT_EQ(page.inputs, std::vector<PageInput>{PageInput::AnyKey});
  // Between two keys of a question the program runs a little: no play yet.
  pacer.reachTime(now + kPlayAfter - 1);
  now = pacer.idle(now + kPlayAfter - 1, IdleKind::LineInput);
  yesOrNo = true;
  now = pacer.idle(now, IdleKind::LineInput);
  EXPECT_EQ(page.inputs,
            (std::vector<PageInput>{PageInput::AnyKey, PageInput::Line, PageInput::YesNo}));
  pacer.reachTime(now + kPlayAfter / 2);
  EXPECT_EQ(page.inputs.back(), PageInput::YesNo);
  pacer.reachTime(now + kPlayAfter);
  pacer.reachTime(now + kPlayAfter + kPaceInterval);
  EXPECT_EQ(page.inputs, (std::vector<PageInput>{PageInput::AnyKey, PageInput::Line,
                                                 PageInput::YesNo, PageInput::Play}));
}

}  // namespace
}  // namespace vorpax
