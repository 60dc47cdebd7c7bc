// The exports of a typical game: the ranking game of the end-to-end tests
// (some 196 s of program time, over 6000 frames, 30 explosions), run on the
// headless platform as the driver runs it, plain and recording its cast; then
// the cast's file, the WAV from the sound the run recorded, and the run
// written as a video as it goes (wall time: the encoders run on threads).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "console/console.h"
#include "console/program_control.h"
#include "export/asciicast.h"
#include "export/export_recorder.h"
#include "export/wav.h"
#include "flow/program_flow.h"
#include "headless/headless_platform.h"
#include "headless/key_script.h"
#include "picture/font_file.h"
#include "play/game_state.h"
#include "video/picture_encoder.h"
#include "video/video_export.h"

namespace vorpax {
namespace {

const std::vector<ScriptEvent>& rankingGame() {
  static const std::vector<ScriptEvent> script = [] {
    std::ifstream in(std::string(VORPAX_SOURCE_DIR) + "/tests/e2e/scripts/ranking_game.txt");
    std::ostringstream text;
    text << in.rdbuf();
    return parseKeyScript(text.str());
  }();
  return script;
}

// The driver's wiring: the program on the headless platform, recording for
// the exports when asked.
struct Run {
  explicit Run(bool exporting) : exporting(exporting) {
    for (const ScriptEvent& event : rankingGame())
      headless.pacer.push(event);
  }
  Platform platform() {
    if (!exporting) return headless.platform();
    return Platform{castDisplay,     headless.speaker, framePacer,
                    *headless.files, *headless.system, headless};
  }
  bool play() {
    return runToEnd(console, [&] { programFlow(console, state); }) == kExitKeysExhausted;
  }

  bool exporting;
  Keyboard keyboard;
  HeadlessPlatform headless{keyboard};
  ExportRecording recording;
  CastDisplay castDisplay{recording, [this] { return console.now; }};
  FramePacer framePacer{headless.pacer, recording};
  Console console{platform(), keyboard};
  GameState state;
};

void BM_RankingGamePlain(benchmark::State& state) {
  for (auto _ : state) {
    auto run = std::make_unique<Run>(false);
    if (!run->play()) state.SkipWithError("the game did not end at the play-again question");
  }
}
BENCHMARK(BM_RankingGamePlain)->Unit(benchmark::kMillisecond);

// The run with its frames recorded, and the cast's file made at the end.
void BM_RankingGameCast(benchmark::State& state) {
  std::size_t bytes = 0;
  std::uint64_t frames = 0;
  for (auto _ : state) {
    auto run = std::make_unique<Run>(true);
    if (!run->play()) state.SkipWithError("the game did not end at the play-again question");
    const std::string cast =
        finishCast(run->recording.cast, run->recording.timeline, run->console.now);
    bytes = cast.size();
    frames = run->recording.cast.frames;
    benchmark::DoNotOptimize(cast.data());
  }
  state.counters["cast_bytes"] = static_cast<double>(bytes);
  state.counters["frames"] = static_cast<double>(frames);
}
BENCHMARK(BM_RankingGameCast)->Unit(benchmark::kMillisecond);

// The WAV alone, from the sound a recorded run left: the samples and the file.
void BM_RankingGameWav(benchmark::State& state) {
  Run run(true);
  if (!run.play()) state.SkipWithError("the game did not end at the play-again question");
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string wav =
        wavFile(soundSamples(run.headless.speaker.events, run.recording.timeline, run.console.now));
    bytes = wav.size();
    benchmark::DoNotOptimize(wav.data());
  }
  state.counters["wav_bytes"] = static_cast<double>(bytes);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_RankingGameWav)->Unit(benchmark::kMillisecond);

// The whole run written as a video (.webm, .mp4, or the lossless .mkv) into
// the temporary directory: the game, its frames drawn and encoded, its sound
// encoded, the file muxed. The figure to read is the wall time.
void BM_RankingGameVideo(benchmark::State& state, VideoFormat format, const char* name) {
  std::string error;
  const std::optional<CodePageFont> font = loadCodePageFont(kConsoleFontPath, error);
  if (!font) {
    state.SkipWithError(error.c_str());
    return;
  }
  const std::filesystem::path file = std::filesystem::temp_directory_path() / name;
  std::uint64_t frames = 0;
  std::uintmax_t bytes = 0;
  for (auto _ : state) {
    auto run = std::make_unique<Run>(true);
    run->recording.recordsCast = false;
    VideoExport video(file.string(), VideoSettings{format, VideoSize{}}, *font,
                      run->headless.speaker.events, run->recording.timeline);
    run->recording.follower = &video;
    if (!run->play()) state.SkipWithError("the game did not end at the play-again question");
    std::string cause;
    if (!video.finish(run->console.now, screenView(run->console.screen), cause))
      state.SkipWithError(cause.c_str());
    frames = video.frames();
    bytes = std::filesystem::file_size(file);
  }
  std::filesystem::remove(file);
  state.counters["frames"] = static_cast<double>(frames);
  state.counters["video_bytes"] = static_cast<double>(bytes);
  state.counters["frames_per_s"] =
      benchmark::Counter(static_cast<double>(frames) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}
BENCHMARK_CAPTURE(BM_RankingGameVideo, webm, VideoFormat::WebM, "vorpax-bench.webm")
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_RankingGameVideo, mp4, VideoFormat::Mp4, "vorpax-bench.mp4")
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_RankingGameVideo, mkv, VideoFormat::Matroska, "vorpax-bench.mkv")
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1);

// One encoder's frames, a run of 300 as the video's threads encode them:
// each frame the same picture again (a wait), or with 20 cells drawn anew (play).
void BM_PictureEncoderRun(benchmark::State& state, VideoFormat format, bool changing) {
  constexpr int kFrames = kFramesBetweenKeyframes;
  Picture picture;
  picture.width = kVideoWidth;
  picture.height = kVideoHeight;
  picture.pixels.assign(static_cast<std::size_t>(kVideoWidth) * kVideoHeight, 0);
  for (int y = 0; y < kVideoHeight; ++y)
    for (int x = 0; x < kVideoWidth; ++x)
      picture.pixels[static_cast<std::size_t>(y * kVideoWidth + x)] =
          (x / 16 + y / 19) % 3 == 0 ? pcColour(14) : pcColour(1);
  for (auto _ : state) {
    PictureEncoder encoder(VideoSettings{format, VideoSize{}});
    const PixelRect whole{0, 0, kVideoWidth, kVideoHeight};
    for (int k = 0; k < kFrames && !encoder.failed(); ++k) {
      std::vector<PixelRect> changed;
      if (k == 0) changed.push_back(whole);
      if (changing && k > 0) {
        for (int cell = 0; cell < 20; ++cell) {
          const PixelRect rect{((k * 7 + cell * 13) % 40) * 16, ((k + cell * 3) % 25) * 19, 16, 19};
          for (int y = rect.y; y < rect.y + rect.height; ++y)
            for (int x = rect.x; x < rect.x + rect.width; ++x)
              picture.pixels[static_cast<std::size_t>(y * kVideoWidth + x)] ^= 0x555555;
          changed.push_back(rect);
        }
      }
      encoder.add(picture, changed, k);
    }
    if (!encoder.finish()) state.SkipWithError(encoder.cause().c_str());
    benchmark::DoNotOptimize(encoder.takePackets().size());
  }
  state.SetItemsProcessed(state.iterations() * kFrames);  // items: frames
}
BENCHMARK_CAPTURE(BM_PictureEncoderRun, vp9_same, VideoFormat::WebM, false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PictureEncoderRun, vp9_play, VideoFormat::WebM, true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PictureEncoderRun, h264_same, VideoFormat::Mp4, false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PictureEncoderRun, h264_play, VideoFormat::Mp4, true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PictureEncoderRun, ffv1_same, VideoFormat::Matroska, false)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorpax
