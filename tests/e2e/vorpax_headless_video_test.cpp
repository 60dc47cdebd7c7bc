// The headless driver's video end to end: a short run through the credits'
// blink, the banner, a question's blinking cursor and a wait cut to two
// seconds, written as each kind of video and read back with Debian's ffmpeg
// and ffprobe. The lossless one holds the PNG export's pictures at the frames
// of their times, pixel for pixel, and the WAV export's samples; the others
// are close to them, and sound each of the WAV's sounds at its time.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "pc/cp437.h"
#include "picture/font_file.h"
#include "picture/picture.h"
#include "support/dump_cells.h"
#include "support/headless_process.h"
#include "support/png_reader.h"
#include "support/video_reader.h"
#include "support/wave_analysis.h"

namespace vorpax {
namespace {

using support::HeadlessDirectory;
using support::ProcessResult;

constexpr int kExitKeysExhausted = 3;
constexpr int kExitUsage = 2;
constexpr int kExitOutputFailed = 4;
constexpr std::uint64_t kTimerHz = 1'193'180;
constexpr int kFramesPerSecond = 60;
constexpr int kSampleRate = 44'100;
constexpr int kAmplitude = 5000;  // the speaker's level

// The script's timed moments, in milliseconds of program time, and what the
// program shows then; each screen line writes a PNG numbered in this order.
struct Moment {
  const char* dump;
  int milliseconds;
};
const std::vector<Moment> kMoments = {
    {"credits-a.txt", 1010},   // the credits' blinking text hidden...
    {"credits-b.txt", 1310},   // ...and shown
    {"banner.txt", 2210},      // after Enter: the banner, its beep behind it
    {"question-a.txt", 3510},  // after Space: a question, line input's cursor shown...
    {"question-b.txt", 3610},  // ...and hidden
    {"late.txt", 9610},        // after a wait of six seconds, four of them cut
};
constexpr int kLongWaitFrom = 3610;  // the program waits from the screen line on
constexpr int kLongWaitTo = 9610;
constexpr int kEnd = 10110;  // the last screen line; then the script has run out

std::string shortRunScript() {
  return "@1010 screen credits-a.txt\n"
         "@1310 screen credits-b.txt\n"
         "@1510 key Enter\n"
         "@2210 screen banner.txt\n"
         "@3010 key Space\n"
         "@3510 screen question-a.txt\n"
         "@3610 screen question-b.txt\n"
         "@9610 screen late.txt\n"
         "@10110 screen last.txt\n";
}

std::uint64_t ticksOf(int milliseconds) {
  return static_cast<std::uint64_t>(milliseconds) * kTimerHz / 1000;
}

// The frame that shows a program time: its time on the exports' clock, where
// the long wait keeps two seconds, in 60ths of a second.
std::uint64_t frameOf(int milliseconds) {
  const std::uint64_t t = ticksOf(milliseconds);
  const std::uint64_t keptEnd = ticksOf(kLongWaitFrom) + 2 * kTimerHz;
  const std::uint64_t cut = ticksOf(kLongWaitTo) - keptEnd;
  const std::uint64_t shown = t < keptEnd ? t : t >= ticksOf(kLongWaitTo) ? t - cut : keptEnd;
  return shown * kFramesPerSecond / kTimerHz;
}

std::string pngName(std::size_t index) {
  char name[32];
  std::snprintf(name, sizeof name, "shot-%03zu.png", index + 1);
  return name;
}

double psnr(const Picture& a, const Picture& b) {
  if (a.width != b.width || a.height != b.height) return 0;
  double sum = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i) {
    for (int shift : {16, 8, 0}) {
      const double d = static_cast<double>((a.pixels[i] >> shift) & 0xFF) -
                       static_cast<double>((b.pixels[i] >> shift) & 0xFF);
      sum += d * d;
    }
  }
  const double meanSquare = sum / (3.0 * static_cast<double>(a.pixels.size()));
  return meanSquare == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / meanSquare);
}

// How far the picture is from a reference where two references differ: the
// mean of the channels' differences over those pixels.
double distanceWhereTheyDiffer(const Picture& picture, const Picture& ref, const Picture& other) {
  double sum = 0;
  int pixels = 0;
  for (std::size_t i = 0; i < ref.pixels.size(); ++i) {
    if (ref.pixels[i] == other.pixels[i]) continue;
    ++pixels;
    for (int shift : {16, 8, 0}) {
      sum += std::abs(static_cast<double>((picture.pixels[i] >> shift) & 0xFF) -
                      static_cast<double>((ref.pixels[i] >> shift) & 0xFF));
    }
  }
  return pixels == 0 ? 0 : sum / (3.0 * pixels);
}

// The sounds of a track: from the first sample above half the speaker's level
// after 10 ms of silence (below a quarter of it) to the last above half, with
// its mean level and its crossings of zero in its middle, both of which a
// lossy codec keeps.
struct HeardSound {
  std::size_t start = 0;
  std::size_t end = 0;
  double meanLevel = 0;
  int crossings = 0;
};

std::vector<HeardSound> soundsIn(const std::vector<std::int16_t>& samples) {
  constexpr std::size_t kSilence = kSampleRate / 100;
  std::vector<HeardSound> sounds;
  std::size_t quiet = kSilence;        // quiet samples up to this one
  std::size_t quietBefore = kSilence;  // before the samples that are not
  std::optional<HeardSound> current;
  std::size_t lastLoud = 0;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const int level = std::abs(static_cast<int>(samples[i]));
    if (level < kAmplitude / 4) {
      ++quiet;
    } else {
      if (quiet > 0) quietBefore = quiet;
      quiet = 0;
    }
    if (level > kAmplitude / 2) {
      if (!current && quietBefore >= kSilence) current = HeardSound{i, i, 0, 0};
      lastLoud = i;
    }
    if (current && quiet >= kSilence) {
      current->end = lastLoud;
      sounds.push_back(*current);
      current.reset();
    }
  }
  if (current) {
    current->end = lastLoud;
    sounds.push_back(*current);
  }
  for (HeardSound& sound : sounds) {
    const std::size_t margin = (sound.end - sound.start) / 10;
    double sum = 0;
    bool high = samples[sound.start + margin] > 0;
    for (std::size_t i = sound.start + margin; i < sound.end - margin; ++i) {
      sum += std::abs(static_cast<double>(samples[i]));
      if (high && samples[i] < -kAmplitude / 2) high = false, ++sound.crossings;
      if (!high && samples[i] > kAmplitude / 2) high = true, ++sound.crossings;
    }
    sound.meanLevel =
        sum / static_cast<double>(std::max<std::size_t>(sound.end - 2 * margin - sound.start, 1));
  }
  return sounds;
}

// Whether the decoded track sounds the WAV's sounds: each one starting and
// ending within a millisecond of the WAV's, at its level and its pitch.
std::string soundFault(const std::vector<std::int16_t>& decoded,
                       const std::vector<std::int16_t>& wav) {
  const std::vector<HeardSound> want = soundsIn(wav);
  const std::vector<HeardSound> got = soundsIn(decoded);
  if (want.empty()) return "the WAV has no sound";
  if (got.size() != want.size())
    return std::to_string(got.size()) + " sounds, not " + std::to_string(want.size());
  constexpr double kMillisecond = kSampleRate / 1000.0;
  for (std::size_t i = 0; i < want.size(); ++i) {
    const std::string which =
        "sound " + std::to_string(i + 1) + " (sample " + std::to_string(want[i].start) + "): ";
    auto off = [](std::size_t a, std::size_t b) {
      return std::abs(static_cast<double>(a) - static_cast<double>(b));
    };
    if (off(got[i].start, want[i].start) > kMillisecond)
      return which + "starts at " + std::to_string(got[i].start);
    if (off(got[i].end, want[i].end) > kMillisecond)
      return which + "ends at " + std::to_string(got[i].end) + ", not " +
             std::to_string(want[i].end);
    if (std::abs(got[i].meanLevel - want[i].meanLevel) > 0.1 * want[i].meanLevel)
      return which + "level " + std::to_string(got[i].meanLevel) + ", not " +
             std::to_string(want[i].meanLevel);
    if (std::abs(got[i].crossings - want[i].crossings) > 1 + want[i].crossings / 50)
      return which + std::to_string(got[i].crossings) + " half-cycles, not " +
             std::to_string(want[i].crossings);
  }
  return "";
}

std::vector<std::int16_t> wavSamples(const std::string& file) {
  const auto wav = support::readWav(file);
  return wav ? wav->samples : std::vector<std::int16_t>{};
}

struct FormatCase {
  const char* name;
  const char* file;
  const char* videoCodec;
  const char* soundCodec;
  const char* soundRate;
};

void PrintTo(const FormatCase& c, std::ostream* out) {
  *out << c.name;
}

const std::vector<FormatCase> kFormats = {
    {"WebM", "run.webm", "vp9", "opus", "48000"},
    {"Mp4", "run.mp4", "h264", "aac", "44100"},
    {"Matroska", "run.mkv", "ffv1", "flac", "44100"},
};

// The short run as each kind of video (with its WAV and pictures, the same
// each time), and as a lossless video at twice the size: each made once, when
// a test of the suite first asks for it.
class HeadlessVideo : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    shared = new Shared;
    shared->dir.write("keys.txt", shortRunScript());
  }
  static void TearDownTestSuite() {
    delete shared;
    shared = nullptr;
  }
  // The run that wrote the file (run.webm, run.mp4, run.mkv, large.mkv).
  static const ProcessResult& runFor(const std::string& video) {
    auto found = shared->runs.find(video);
    if (found != shared->runs.end()) return found->second;
    std::vector<std::string> args = {"--script", "keys.txt", "--video", video};
    if (video == "large.mkv") {
      args.insert(args.end(), {"--video-size", "1280x960"});
    } else {
      args.insert(args.end(), {"--png", "shot.png", "--wav", "run.wav"});
    }
    return shared->runs[video] = shared->dir.run(args);
  }
  static std::filesystem::path file(const std::string& name) {
    runFor(name.starts_with("large") ? "large.mkv"
           : name.ends_with(".webm") ? "run.webm"
           : name.ends_with(".mp4")  ? "run.mp4"
                                     : "run.mkv");
    return shared->dir.path() / name;
  }
  static Picture png(const std::string& name) {
    return support::readPng(file(name).string()).value_or(Picture{});
  }
  static const std::vector<std::int16_t>& wav() {
    if (shared->wav.empty()) shared->wav = wavSamples(support::readFile(file("run.wav")));
    return shared->wav;
  }

  struct Shared {
    HeadlessDirectory dir;
    std::map<std::string, ProcessResult> runs;
    std::vector<std::int16_t> wav;
  };
  static Shared* shared;
};

HeadlessVideo::Shared* HeadlessVideo::shared = nullptr;

TEST_F(HeadlessVideo, EveryRunEndsAsTheScriptRunsOutWithoutAWord) {
  for (const char* video : {"run.webm", "run.mp4", "run.mkv", "large.mkv"}) {
    const ProcessResult& result = runFor(video);
    EXPECT_EQ(result.exitCode, kExitKeysExhausted) << video << ": " << result.errors;
    EXPECT_EQ(result.errors, "") << video;
  }
}

TEST_F(HeadlessVideo, TheLosslessFramesAreThePngExportsOfTheirTimesPixelForPixel) {
  std::vector<int> frames;
  for (const Moment& moment : kMoments)
    frames.push_back(static_cast<int>(frameOf(moment.milliseconds)));
  const int last = static_cast<int>(frameOf(kEnd));  // the end's picture is the last frame
  frames.push_back(last);
  std::string errors;
  const std::vector<Picture> decoded =
      support::decodeFrames(file("run.mkv"), frames, 640, 480, &errors);
  EXPECT_EQ(errors, "");
  ASSERT_EQ(decoded.size(), frames.size());
  for (std::size_t i = 0; i < kMoments.size(); ++i) {
    SCOPED_TRACE(testing::Message() << kMoments[i].dump << " at frame " << frames[i]);
    const Picture want = png(pngName(i));
    ASSERT_EQ(want.width, 640);
    EXPECT_TRUE(decoded[i].pixels == want.pixels);
  }
  EXPECT_TRUE(decoded.back().pixels == png("shot.png").pixels);
  // The moments tell the blink phases apart: a frame off by a phase would differ.
  EXPECT_FALSE(png(pngName(0)).pixels == png(pngName(1)).pixels);  // the credits' blink
  EXPECT_FALSE(png(pngName(3)).pixels == png(pngName(4)).pixels);  // the cursor
  EXPECT_FALSE(png(pngName(4)).pixels == png(pngName(5)).pixels);  // after the cut
}

TEST_F(HeadlessVideo, TheLosslessSoundIsTheWavsSampleForSample) {
  std::string errors;
  const std::vector<std::int16_t> decoded = support::decodeSound(file("run.mkv"), &errors);
  EXPECT_EQ(errors, "");
  ASSERT_GT(wav().size(), static_cast<std::size_t>(kSampleRate));
  EXPECT_TRUE(decoded == wav()) << decoded.size() << " samples, not " << wav().size();
  EXPECT_EQ(soundsIn(wav()).size(), 1u);  // the banner's beep
}

TEST_F(HeadlessVideo, ALargerSizeIsTheRenderersPictureAtThatSize) {
  const support::StreamProbe probe = support::probeStream(file("large.mkv"), "v:0");
  EXPECT_EQ(probe.errors, "");
  EXPECT_EQ(probe.field("width"), "1280");
  EXPECT_EQ(probe.field("height"), "960");
  // The banner, drawn from its dump at 1280 x 960 in its frame's phases.
  const std::vector<std::string> dump = support::dumpLines(support::readFile(file("banner.txt")));
  ASSERT_EQ(dump.size(), 51u);
  const std::vector<Cell> cells = support::cellsOf(dump, 40);
  ScreenView view;
  view.width = 40;
  view.cells = cells;
  std::string error;
  const std::optional<CodePageFont> font = loadCodePageFont(kConsoleFontPath, error);
  ASSERT_TRUE(font) << error;
  const std::uint64_t frame = frameOf(2210);
  const Picture want = renderScreen(view, *font, phasesOfFrame(frame), 1280, 960);
  const std::vector<Picture> decoded =
      support::decodeFrames(file("large.mkv"), {static_cast<int>(frame)}, 1280, 960);
  ASSERT_EQ(decoded.size(), 1u);
  EXPECT_TRUE(decoded[0].pixels == want.pixels);
  // Not the 640 x 480 picture blown up: the rows repeat 4 or 5 times, not 2 or 3.
  EXPECT_EQ(want.width, 2 * png(pngName(2)).width);
}

class HeadlessVideoFormat : public HeadlessVideo,
                            public ::testing::WithParamInterface<FormatCase> {};

TEST_P(HeadlessVideoFormat, IsProbedWithoutAWarningAndDecodesToItsLastFrame) {
  const FormatCase& c = GetParam();
  const support::StreamProbe video = support::probeStream(file(c.file), "v:0");
  const support::StreamProbe sound = support::probeStream(file(c.file), "a:0");
  EXPECT_EQ(video.errors, "");
  EXPECT_EQ(sound.errors, "");
  EXPECT_EQ(video.field("codec_name"), c.videoCodec);
  EXPECT_EQ(video.field("width"), "640");
  EXPECT_EQ(video.field("height"), "480");
  EXPECT_EQ(video.field("avg_frame_rate"), "60/1");
  // Every frame to the one that holds the end.
  EXPECT_EQ(video.field("nb_read_frames"), std::to_string(frameOf(kEnd) + 1));
  EXPECT_EQ(sound.field("codec_name"), c.soundCodec);
  EXPECT_EQ(sound.field("sample_rate"), c.soundRate);
  EXPECT_EQ(sound.field("channels"), "1");
  // The first frame and the first sample are both shown and played at 0.
  EXPECT_EQ(support::firstFrameTime(file(c.file), "v:0"), "0.000000");
  EXPECT_EQ(support::firstFrameTime(file(c.file), "a:0"), "0.000000");
  const support::CommandResult decoded = support::runCommand(
      "ffmpeg -v error -nostdin -i " + support::shellQuoted(file(c.file).string()) + " -f null -");
  EXPECT_EQ(decoded.status, 0);
  EXPECT_EQ(decoded.errors, "");
}

TEST_P(HeadlessVideoFormat, ShowsEachPngExportAtItsFrameAndNoOtherPhase) {
  const FormatCase& c = GetParam();
  std::vector<int> frames;
  for (const Moment& moment : kMoments)
    frames.push_back(static_cast<int>(frameOf(moment.milliseconds)));
  const std::vector<Picture> decoded = support::decodeFrames(file(c.file), frames, 640, 480);
  ASSERT_EQ(decoded.size(), frames.size());
  for (std::size_t i = 0; i < kMoments.size(); ++i) {
    SCOPED_TRACE(testing::Message() << kMoments[i].dump << " at frame " << frames[i]);
    EXPECT_GT(psnr(decoded[i], png(pngName(i))), 30.0);
  }
  // Where the two phases differ, each frame is its own phase's picture.
  for (const auto& [a, b] : std::vector<std::pair<std::size_t, std::size_t>>{{0, 1}, {3, 4}}) {
    SCOPED_TRACE(testing::Message() << kMoments[a].dump << " and " << kMoments[b].dump);
    const Picture first = png(pngName(a)), second = png(pngName(b));
    EXPECT_LT(distanceWhereTheyDiffer(decoded[a], first, second),
              distanceWhereTheyDiffer(decoded[a], second, first));
    EXPECT_LT(distanceWhereTheyDiffer(decoded[b], second, first),
              distanceWhereTheyDiffer(decoded[b], first, second));
  }
}

TEST_P(HeadlessVideoFormat, SoundsTheWavsSoundsAtTheirTimesLevelsAndPitches) {
  const FormatCase& c = GetParam();
  std::string errors;
  const std::vector<std::int16_t> decoded = support::decodeSound(file(c.file), &errors);
  EXPECT_EQ(errors, "");
  EXPECT_EQ(soundFault(decoded, wav()), "");
  // As long as the WAV, give or take the codec's last frame.
  EXPECT_NEAR(static_cast<double>(decoded.size()), static_cast<double>(wav().size()),
              kSampleRate / 20.0);
}

INSTANTIATE_TEST_SUITE_P(Formats, HeadlessVideoFormat, ::testing::ValuesIn(kFormats),
                         [](const ::testing::TestParamInfo<FormatCase>& info) {
                           return std::string(info.param.name);
                         });

std::string sourceFile(const std::string& relative) {
  return support::readFile(std::filesystem::path(VORPAX_SOURCE_DIR) / relative);
}

// The ranking game of the exports' tests (some 196 s) as a .webm and a .mp4,
// with its WAV and its end's picture, each made once when first asked for.
class HeadlessRankingVideo : public ::testing::TestWithParam<FormatCase> {
 protected:
  static void SetUpTestSuite() {
    shared = new Shared;
    shared->dir.write("keys.txt", sourceFile("tests/e2e/scripts/ranking_game.txt"));
  }
  static void TearDownTestSuite() {
    delete shared;
    shared = nullptr;
  }
  static const ProcessResult& runFor(const std::string& video) {
    auto found = shared->runs.find(video);
    if (found != shared->runs.end()) return found->second;
    return shared->runs[video] = shared->dir.run(
               {"--script", "keys.txt", "--video", video, "--wav", "run.wav", "--png", "end.png"});
  }

  struct Shared {
    HeadlessDirectory dir;
    std::map<std::string, ProcessResult> runs;
  };
  static Shared* shared;
};

HeadlessRankingVideo::Shared* HeadlessRankingVideo::shared = nullptr;

TEST_P(HeadlessRankingVideo, SoundsEachOfTheWavsSoundsAtItsTimeToTheEndOfTheGame) {
  const FormatCase& c = GetParam();
  const ProcessResult& result = runFor(c.file);
  ASSERT_EQ(result.exitCode, kExitKeysExhausted) << result.errors;
  const std::vector<std::int16_t> wav =
      wavSamples(support::readFile(shared->dir.path() / "run.wav"));
  ASSERT_GT(wav.size(), 180u * kSampleRate);
  EXPECT_GT(soundsIn(wav).size(), 30u);  // the beep, the explosions, the fuel's warnings
  std::string errors;
  const std::vector<std::int16_t> decoded =
      support::decodeSound(shared->dir.path() / c.file, &errors);
  EXPECT_EQ(errors, "");
  EXPECT_EQ(soundFault(decoded, wav), "");
}

TEST_P(HeadlessRankingVideo, EndsOnTheEndsPictureAsLongAsTheWav) {
  const FormatCase& c = GetParam();
  const ProcessResult& result = runFor(c.file);
  ASSERT_EQ(result.exitCode, kExitKeysExhausted) << result.errors;
  const std::filesystem::path video = shared->dir.path() / c.file;
  const support::StreamProbe probe = support::probeStream(video, "v:0");
  EXPECT_EQ(probe.errors, "");
  const int frames = std::stoi("0" + probe.field("nb_read_frames"));
  // The last frame holds the end of the sound, which the WAV's last sample ends.
  const auto wav = support::readWav(support::readFile(shared->dir.path() / "run.wav"));
  ASSERT_TRUE(wav);
  const double seconds = static_cast<double>(wav->samples.size()) / kSampleRate;
  EXPECT_GE(frames, static_cast<int>(std::ceil(seconds * kFramesPerSecond - 1e-6)));
  EXPECT_LE(frames, static_cast<int>(seconds * kFramesPerSecond) + 1);
  const std::vector<Picture> last = support::decodeFrames(video, {frames - 1}, 640, 480);
  ASSERT_EQ(last.size(), 1u);
  const Picture end =
      support::readPng((shared->dir.path() / "end.png").string()).value_or(Picture{});
  EXPECT_GT(psnr(last[0], end), 30.0);
}

INSTANTIATE_TEST_SUITE_P(Formats, HeadlessRankingVideo, ::testing::Values(kFormats[0], kFormats[1]),
                         [](const ::testing::TestParamInfo<FormatCase>& info) {
                           return std::string(info.param.name);
                         });

// The video is written as the run goes, a few runs of frames at a time: a game
// half as long again takes no more memory.
TEST(HeadlessVideoMemory, StaysFlatOverTheLengthOfTheGame) {
  const std::string ranking = sourceFile("tests/e2e/scripts/ranking_game.txt");
  std::string longer = ranking;  // then four games without keys
  for (int game = 0; game < 4; ++game)
    longer += "type Y\nkey Enter\ntype ACE\nkey Enter\ntype 0\nkey Enter\n";
  long peaks[2] = {0, 0};
  std::size_t lengths[2] = {0, 0};
  for (int i = 0; i < 2; ++i) {
    HeadlessDirectory dir;
    dir.write("keys.txt", i == 0 ? ranking : longer);
    const ProcessResult result =
        dir.run({"--script", "keys.txt", "--video", "run.webm", "--sound", "sound.txt"});
    ASSERT_EQ(result.exitCode, kExitKeysExhausted) << result.errors;
    peaks[i] = result.peakResidentKilobytes;
    lengths[i] = support::readFile(dir.path() / "run.webm").size();
  }
  EXPECT_GT(lengths[1], lengths[0] * 5 / 4) << "the longer game's video is not longer";
  EXPECT_LT(peaks[1], peaks[0] * 5 / 4) << peaks[0] << " KB, then " << peaks[1] << " KB";
}

TEST(HeadlessVideoRuns, TheSameScriptGivesTheSameVideoByteForByte) {
  for (const FormatCase& format : kFormats) {
    SCOPED_TRACE(format.name);
    std::vector<std::string> videos;
    for (int run = 0; run < 2; ++run) {
      HeadlessDirectory dir;
      const ProcessResult result =
          dir.run({"--video", format.file}, "+2500 key Enter\n+700 key Space\n");
      EXPECT_EQ(result.exitCode, kExitKeysExhausted) << result.errors;
      videos.push_back(dir.read(format.file).value_or(""));
    }
    ASSERT_GT(videos[0].size(), 1000u);
    EXPECT_TRUE(videos[0] == videos[1]);
  }
}

// Command lines that name no video the driver writes, or no size it draws.
TEST(HeadlessVideoOptions, AnotherNameOrSizeIsCode2AndOneLine) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
  };
  const std::vector<Case> cases = {
      {"an AVI", {"--video", "run.avi"}},
      {"no extension", {"--video", "run"}},
      {"no name", {"--video"}},
      {"twice", {"--video", "a.webm", "--video", "b.webm"}},
      {"a size of 16:9", {"--video", "a.webm", "--video-size", "1280x720"}},
      {"not a whole multiple", {"--video", "a.webm", "--video-size", "960x720"}},
      {"no size", {"--video", "a.webm", "--video-size"}},
      {"a size without a video", {"--video-size", "1280x960"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HeadlessDirectory dir;
    const ProcessResult result = dir.run(c.args, "key Enter\n");
    EXPECT_EQ(result.exitCode, kExitUsage);
    ASSERT_FALSE(result.errors.empty());
    EXPECT_EQ(result.errors.find('\n'), result.errors.size() - 1) << result.errors;
    EXPECT_TRUE(result.errors.starts_with("vorpax-headless: ")) << result.errors;
    EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "a file was made";
  }
}

// A video that cannot be written is told in one line naming it and why; the
// other outputs are written, what it left half written is removed, and a run
// that would have ended with 3 ends with 4.
struct VideoFault {
  const char* name;
  const char* file;
  const char* cause;
  std::optional<unsigned long> fileSizeLimit;
};

class UnwritableVideo : public ::testing::TestWithParam<VideoFault> {};

TEST_P(UnwritableVideo, IsToldInOneLineTheOthersAreWrittenAndNothingIsLeft) {
  const VideoFault& fault = GetParam();
  HeadlessDirectory dir;
  std::filesystem::create_directory(dir.path() / "folder.webm");
  std::filesystem::create_symlink("/dev/full", dir.path() / "full.webm");
  support::ProcessSetup setup;
  setup.fileSizeLimit = fault.fileSizeLimit;
  const ProcessResult result = dir.run({"--video", fault.file, "--screen", "screen.txt"},
                                       "+2500 key Enter\n+700 key Space\n", setup);
  EXPECT_EQ(result.exitCode, kExitOutputFailed) << result.errors;
  EXPECT_EQ(result.errors, std::string("vorpax-headless: cannot write \"") + fault.file +
                               "\": " + fault.cause + "\n");
  EXPECT_TRUE(dir.read("screen.txt")) << "the other outputs are written";
  struct stat status {};
  const bool exists = ::lstat((dir.path() / fault.file).c_str(), &status) == 0;
  EXPECT_TRUE(!exists || !S_ISREG(status.st_mode)) << "a regular file is left";
  // The device stays a device.
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, UnwritableVideo,
    ::testing::Values(
        VideoFault{"InAMissingFolder", "missing/run.webm", "No such file or directory", {}},
        VideoFault{"NamingAFolder", "folder.webm", "Is a directory", {}},
        VideoFault{"OnAFullDevice", "full.webm", "No space left on device", {}},
        // Past the limit while the run goes: the part written is removed.
        VideoFault{"PastTheFileSizeLimit", "run.mp4", "File too large", 16 * 1024}),
    [](const ::testing::TestParamInfo<VideoFault>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vorpax
