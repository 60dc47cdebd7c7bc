#include "video/video_capture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/program_control.h"
#include "export/wav.h"
#include "flow/program_flow.h"
#include "headless/headless_platform.h"
#include "headless/key_script.h"
#include "pc/frame_clock.h"
#include "play/game_state.h"

namespace vorpax {
namespace {

constexpr ProgramTicks kSecond = kTimerHz;

struct SeenFrame {
  std::uint8_t firstCode = 0;  // which screen: the tests tell them by their first cell
  FramePhases phases;
};

// Keeps what the capture hands over, and how much came before the run's end.
struct RecordingSink final : VideoSink {
  void frame(const ScreenView& view, FramePhases phases) override {
    frames.push_back({view.cells.empty() ? std::uint8_t{0} : view.cells[0].code, phases});
  }
  void sound(std::span<const std::int16_t> out) override {
    samples.insert(samples.end(), out.begin(), out.end());
  }
  std::vector<SeenFrame> frames;
  std::vector<std::int16_t> samples;
};

// A screen whose first cell holds the code.
struct Screen {
  explicit Screen(std::uint8_t code) : cells(kScreenRows * 40) {
    cells[0].code = code;
    view.width = 40;
    view.cells = cells;
  }
  std::vector<Cell> cells;
  ScreenView view;
};

struct Capture {
  ExportTimeline timeline;
  std::vector<SoundEvent> speaker;
  RecordingSink sink;
  VideoCapture capture{sink, speaker, timeline};
};

TEST(VideoCapture, EachFrameShowsTheScreenLastPresentedBeforeItsEnd) {
  Capture c;
  const Screen a('A'), b('B'), cc('C'), d('D'), e('E');
  c.capture.presented(0, a.view);
  c.capture.reached(frameStart(10) + 1);
  c.capture.presented(frameStart(10) + 5, b.view);
  c.capture.presented(frameStart(10) + 900, cc.view);  // the same frame: the later one shows
  c.capture.reached(frameStart(20));
  c.capture.presented(frameStart(20), d.view);  // at the very start of frame 20
  const ProgramTicks end = frameStart(30) + 100;
  c.capture.finish(end, e.view);         // the screen as the run left it
  ASSERT_EQ(c.sink.frames.size(), 31u);  // to the frame that holds the end, which shows it
  for (std::size_t k = 0; k < c.sink.frames.size(); ++k) {
    SCOPED_TRACE(k);
    const char want = k < 10 ? 'A' : k < 20 ? 'C' : k < 30 ? 'D' : 'E';
    EXPECT_EQ(c.sink.frames[k].firstCode, want);
  }
}

TEST(VideoCapture, FramesHaveTheBlinkPhasesOfTheProgramTimeTheyShow) {
  Capture c;
  // A wait cut by 5 s and 12 345 ticks: the frames after it fall across the
  // program's own frames.
  const ProgramTicks from = frameStart(50) + 3000;
  const ProgramTicks to = from + 7 * kSecond + 12'345;
  const Screen a('A');
  c.capture.presented(0, a.view);
  c.capture.reached(from);
  addWait(c.timeline, {from, to});
  c.capture.reached(to);
  const ProgramTicks end = to + 3 * kSecond;
  c.capture.finish(end, a.view);
  ASSERT_FALSE(c.sink.frames.empty());
  const ProgramTicks cutPoint = from + 2 * kSecond;  // on the export's clock
  const ProgramTicks cut = to - cutPoint;
  bool phasesDiffer = false;
  for (std::uint64_t k = 0; k < c.sink.frames.size(); ++k) {
    SCOPED_TRACE(k);
    // The last program time before the next frame starts, the cut added after it.
    const ProgramTicks nextStart = (k + 1) * kTimerHz / kFramesPerSecond +
                                   ((k + 1) * kTimerHz % kFramesPerSecond != 0 ? 1 : 0);
    const ProgramTicks moment = std::min(nextStart + (nextStart >= cutPoint ? cut : 0) - 1, end);
    const FramePhases want = phasesOfFrame(moment * kFramesPerSecond / kTimerHz);
    EXPECT_EQ(c.sink.frames[k].phases.blinkShown, want.blinkShown);
    EXPECT_EQ(c.sink.frames[k].phases.cursorShown, want.cursorShown);
    // After the cut the program's frames are not the video's.
    phasesDiffer = phasesDiffer || want.cursorShown != phasesOfFrame(k).cursorShown;
  }
  EXPECT_TRUE(phasesDiffer);
  // The video lasts the run less the cut, to the frame that holds the end.
  EXPECT_EQ(c.sink.frames.size(), frameAt(exportTime(c.timeline, end)) + 1);
}

TEST(VideoCapture, TheFrameThatHoldsACutShowsTheProgramAfterTheWait) {
  Capture c;
  const ProgramTicks from = frameStart(50) + 3000;
  const ProgramTicks to = from + 9 * kSecond + 2 * (kTimerHz / kFramesPerSecond) + 777;
  const Screen waiting('W'), after('K');
  c.capture.presented(from, waiting.view);  // the program waits for a key
  addWait(c.timeline, {from, to});
  c.capture.reached(to);
  c.capture.presented(to, after.view);  // what the wait's end shows
  c.capture.finish(to + kSecond, after.view);
  // Two seconds of the wait are kept: the cut falls 120 frames after the wait began.
  const std::uint64_t cutFrame = frameAt(from + 2 * kSecond);
  ASSERT_GT(c.sink.frames.size(), cutFrame + 1);
  EXPECT_EQ(c.sink.frames[cutFrame - 1].firstCode, 'W');  // the end of the kept two seconds
  EXPECT_EQ(c.sink.frames[cutFrame].firstCode, 'K');
  // Its phases are those of its end after the wait, not of the end of the kept part.
  const ProgramTicks frameEnd = frameStart(cutFrame + 1) - 1;
  const FramePhases wanted = phasesOfFrame(frameAt(frameEnd + (to - from - 2 * kSecond)));
  ASSERT_NE(wanted.cursorShown, phasesOfFrame(cutFrame).cursorShown);  // the case tells them apart
  EXPECT_EQ(c.sink.frames[cutFrame].phases.cursorShown, wanted.cursorShown);
  EXPECT_EQ(c.sink.frames[cutFrame].phases.blinkShown, wanted.blinkShown);
  EXPECT_EQ(c.sink.frames[cutFrame - 1].phases.cursorShown,
            phasesOfFrame(cutFrame - 1).cursorShown);
}

TEST(VideoCapture, HandsEachFrameOverOnceTheRunIsPastItsMoment) {
  Capture c;
  const Screen a('A');
  c.capture.presented(0, a.view);
  for (std::uint64_t frame : {1u, 7u, 100u, 101u, 250u}) {
    SCOPED_TRACE(frame);
    const ProgramTicks t = frameStart(frame) + 1;
    c.capture.reached(t);
    // Frames 0 to frame - 1 are over; frame `frame` has begun and waits.
    EXPECT_EQ(c.capture.frames(), frame);
    EXPECT_EQ(c.sink.frames.size(), frame);
  }
  // The sound before the engine step of the last time reached, too.
  EXPECT_EQ(c.sink.samples.size(),
            timeOfEngineStep(engineStepAt(frameStart(250) + 1)) * kAudioSampleRate / kTimerHz);
}

TEST(VideoCapture, TheFramesAfterTheEndShowTheEndWhileItsSoundPlaysOut) {
  Capture c;
  const Screen a('A');
  c.capture.presented(0, a.view);
  // A beep at the end of the run sounds on for 0.2 s.
  const ProgramTicks end = frameStart(10) + 10;
  c.speaker.push_back({SoundEvent::Kind::Beep, engineStepAt(end), 0, 0});
  c.capture.finish(end, a.view);
  const std::vector<std::int16_t> wav = soundSamples(c.speaker, c.timeline, end);
  EXPECT_TRUE(c.sink.samples == wav);
  const ProgramTicks soundEnds = timeOfEngineStep(engineStepAt(end)) + kBellTicks;
  ASSERT_EQ(c.sink.frames.size(), frameAt(soundEnds) + 1);
  const FramePhases atTheEnd = phasesOfFrame(frameAt(end));
  for (std::size_t k = 10; k < c.sink.frames.size(); ++k) {
    EXPECT_EQ(c.sink.frames[k].phases.cursorShown, atTheEnd.cursorShown) << k;
    EXPECT_EQ(c.sink.frames[k].phases.blinkShown, atTheEnd.blinkShown) << k;
  }
}

const std::vector<ScriptEvent>& rankingGame() {
  static const std::vector<ScriptEvent> script = [] {
    std::ifstream in(std::string(VORPAX_SOURCE_DIR) + "/tests/e2e/scripts/ranking_game.txt");
    std::ostringstream text;
    text << in.rdbuf();
    return parseKeyScript(text.str());
  }();
  return script;
}

// The ranking game on the headless platform, wired as the driver wires it.
struct CapturedRun {
  CapturedRun() {
    for (const ScriptEvent& event : rankingGame())
      headless.pacer.push(event);
    recording.recordsCast = false;
    recording.follower = &capture;
  }
  Keyboard keyboard;
  HeadlessPlatform headless{keyboard};
  ExportRecording recording;
  RecordingSink sink;
  VideoCapture capture{sink, headless.speaker.events, recording.timeline};
  CastDisplay display{recording, [this] { return console.now; }};
  FramePacer pacer{headless.pacer, recording};
  Console console{
      Platform{display, headless.speaker, pacer, *headless.files, *headless.system, headless},
      keyboard};
  GameState state;
};

TEST(VideoCapture, TheRankingGamesSoundIsTheWavsSampleForSampleAsTheRunGoes) {
  auto run = std::make_unique<CapturedRun>();
  const int exitCode = runToEnd(run->console, [&] { programFlow(run->console, run->state); });
  ASSERT_EQ(exitCode, kExitKeysExhausted);
  const std::size_t samplesDuringTheRun = run->sink.samples.size();
  const std::size_t framesDuringTheRun = run->sink.frames.size();
  run->capture.finish(run->console.now, screenView(run->console.screen));
  const std::vector<std::int16_t> wav =
      soundSamples(run->headless.speaker.events, run->recording.timeline, run->console.now);
  ASSERT_GT(wav.size(), 180u * kAudioSampleRate);
  EXPECT_TRUE(run->sink.samples == wav)
      << run->sink.samples.size() << " samples, not " << wav.size();
  // Nearly all of it went out during the run, not at its end.
  EXPECT_GT(samplesDuringTheRun, wav.size() - kAudioSampleRate);
  EXPECT_GT(framesDuringTheRun, run->sink.frames.size() - kFramesPerSecond);
  // The frames cover the sound: the last one holds its end.
  const double seconds = static_cast<double>(wav.size()) / kAudioSampleRate;
  const double frames = static_cast<double>(run->sink.frames.size());
  EXPECT_GE(frames / kFramesPerSecond, seconds - 1.0 / kAudioSampleRate);
  EXPECT_LE((frames - 1) / kFramesPerSecond, seconds);
}

}  // namespace
}  // namespace vorpax
