// The window game's costs. The picture: a frame drawn whole, and one where a
// single cell changed. The window: build/vorpax-window on an Xvfb server of its
// own, led to the credits screen (a poll loop) or the first question (line
// input, its cursor blinking), left there, and measured from
// /proc/PID/task/*/schedstat (time on a processor, and how many times each
// thread was put on one: its wake-ups) over 25 seconds. Measurements, not tests.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "picture/font_file.h"
#include "picture/picture.h"
#include "support/temporary_directory.h"
#include "support/xvfb.h"

namespace vorpax {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

CodePageFont benchFont() {
  std::string error;
  return loadCodePageFont(kConsoleFontPath, error).value_or(CodePageFont{});
}

std::vector<Cell> busyScreen(int width) {
  std::vector<Cell> cells(static_cast<std::size_t>(kScreenRows * width));
  for (std::size_t i = 0; i < cells.size(); ++i)
    cells[i] = Cell{static_cast<std::uint8_t>(32 + i % 95), static_cast<std::uint8_t>(i % 128)};
  return cells;
}

// Arguments: columns, picture width and height.
void BM_PictureWholeFrame(benchmark::State& state) {
  const CodePageFont font = benchFont();
  const int columns = static_cast<int>(state.range(0));
  std::vector<Cell> cells = busyScreen(columns);
  ScreenView view;
  view.width = columns;
  view.cells = cells;
  for (auto _ : state) {
    PictureRenderer renderer;
    Picture picture;
    benchmark::DoNotOptimize(drawScreen(renderer, picture, view, font, FramePhases{},
                                        static_cast<int>(state.range(1)),
                                        static_cast<int>(state.range(2))));
  }
}
BENCHMARK(BM_PictureWholeFrame)
    ->Args({40, 960, 720})
    ->Args({80, 960, 720})
    ->Args({40, 1920, 1080})
    ->Unit(benchmark::kMicrosecond);

// A whole frame in each scale mode. Arguments: the mode (0 fit, 1 whole
// multiples, 2 scan lines), columns, picture width and height: 1440 x 1080 is
// the text area fullscreen on a 1920 x 1080 screen; 600 x 450 an area smaller
// than the text pixels (the area-weighted mean).
void BM_ScaleModeWholeFrame(benchmark::State& state) {
  const CodePageFont font = benchFont();
  const ScaleMode mode = static_cast<ScaleMode>(state.range(0));
  const int columns = static_cast<int>(state.range(1));
  std::vector<Cell> cells = busyScreen(columns);
  ScreenView view;
  view.width = columns;
  view.cells = cells;
  // The window's renderer and picture, drawn whole again as after a resize.
  PictureRenderer renderer;
  Picture picture;
  for (auto _ : state) {
    renderer.drawnOnce = false;
    benchmark::DoNotOptimize(drawScreen(renderer, picture, view, font, FramePhases{},
                                        static_cast<int>(state.range(2)),
                                        static_cast<int>(state.range(3)), mode));
  }
}
BENCHMARK(BM_ScaleModeWholeFrame)
    ->ArgNames({"mode", "columns", "width", "height"})
    ->Args({0, 40, 1440, 1080})
    ->Args({1, 40, 1440, 1080})
    ->Args({2, 40, 1440, 1080})
    ->Args({0, 80, 1440, 1080})
    ->Args({1, 80, 1440, 1080})
    ->Args({2, 80, 1440, 1080})
    ->Args({0, 80, 600, 450})
    ->Unit(benchmark::kMicrosecond);

void BM_PictureOneCellChanged(benchmark::State& state) {
  const CodePageFont font = benchFont();
  const int columns = static_cast<int>(state.range(0));
  std::vector<Cell> cells = busyScreen(columns);
  ScreenView view;
  view.width = columns;
  view.cells = cells;
  PictureRenderer renderer;
  Picture picture;
  const int width = static_cast<int>(state.range(1));
  const int height = static_cast<int>(state.range(2));
  drawScreen(renderer, picture, view, font, FramePhases{}, width, height);
  for (auto _ : state) {
    cells[500].code ^= 1;
    benchmark::DoNotOptimize(
        drawScreen(renderer, picture, view, font, FramePhases{}, width, height));
  }
}
BENCHMARK(BM_PictureOneCellChanged)
    ->Args({40, 960, 720})
    ->Args({40, 1920, 1080})
    ->Unit(benchmark::kMicrosecond);

struct Schedule {
  double cpuSeconds = 0;
  std::uint64_t wakeups = 0;
};

// Every thread's time on a processor and its count of times put on one.
Schedule scheduleOf(pid_t pid) {
  Schedule total;
  std::error_code error;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    std::ifstream in(task.path() / "schedstat");
    std::uint64_t ran = 0, waited = 0, slices = 0;
    if (in >> ran >> waited >> slices) {
      total.cpuSeconds += static_cast<double>(ran) / 1e9;
      total.wakeups += slices;
    }
  }
  return total;
}

std::string shell(const std::string& command) {
  std::string output;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
    output += buffer;
  ::pclose(pipe);
  return output;
}

// Arguments: where it waits (0 credits, 1 the first question), 1 with an audio
// device (SDL's dummy driver), 0 without.
void BM_WindowIdle(benchmark::State& state) {
  const char* dir = std::getenv("VORPAX_BUILD_DIR");
  const fs::path game =
      (dir != nullptr ? fs::path(dir) : fs::read_symlink("/proc/self/exe").parent_path()) /
      "vorpax-window";
  for (auto _ : state) {
    support::Xvfb server;
    if (server.display().empty()) {
      state.SkipWithError("Xvfb did not start");
      return;
    }
    support::TemporaryDirectory directory("vorpax-window-bench");
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::setenv("DISPLAY", server.display().c_str(), 1);
      ::setenv("SDL_AUDIODRIVER", state.range(1) != 0 ? "dummy" : "none", 1);
      if (::chdir(directory.path().c_str()) != 0) ::_exit(126);
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 2);
      ::execl(game.c_str(), game.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    support::Child child(pid);
    const std::string x = "DISPLAY=" + server.display() + " ";
    std::string id = shell(x + "timeout 20 xdotool search --sync --name '^vorpax$' | head -1");
    while (!id.empty() && id.back() == '\n')
      id.pop_back();
    if (id.empty()) {
      state.SkipWithError("no window");
      return;
    }
    std::this_thread::sleep_for(2s);
    if (state.range(0) != 0) {
      shell(x + "xdotool key --window " + id + " space");
      std::this_thread::sleep_for(1s);
      shell(x + "xdotool key --window " + id + " space");
    }
    std::this_thread::sleep_for(2s);
    const Schedule before = scheduleOf(pid);
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(25s);
    const Schedule after = scheduleOf(pid);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["cpu_percent"] = 100.0 * (after.cpuSeconds - before.cpuSeconds) / seconds;
    state.counters["wakeups_per_second"] =
        static_cast<double>(after.wakeups - before.wakeups) / seconds;
    ::kill(pid, SIGTERM);
    child.wait(10s);
  }
}
BENCHMARK(BM_WindowIdle)
    ->ArgsProduct({{0, 1}, {1, 0}})
    ->ArgNames({"question", "audio"})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
}  // namespace vorpax
