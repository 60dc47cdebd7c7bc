// What the live game costs while it waits: build/vorpax runs on a
// pseudo-terminal, is led to a screen where it waits for a key, left there for
// a few seconds and ended; its processor time over its wall time, from wait4's
// resource usage. A measurement, not a test: it only reports.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace vorpax {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

fs::path gamePath() {
  if (const char* dir = std::getenv("VORPAX_BUILD_DIR")) return fs::path(dir) / "vorpax";
  return fs::read_symlink("/proc/self/exe").parent_path() / "vorpax";
}

// Reads the terminal until `text` has come or the time is up.
bool readUntil(int master, std::string& output, const std::string& text,
               std::chrono::seconds timeout = 10s) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  char buffer[4096];
  while (std::chrono::steady_clock::now() < end) {
    ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n > 0) output.append(buffer, static_cast<std::size_t>(n));
    if (output.find(text) != std::string::npos) return true;
    if (n <= 0) std::this_thread::sleep_for(5ms);
  }
  return false;
}

struct Usage {
  double cpuSeconds = 0;
  double wallSeconds = 0;
  bool reached = false;
};

// One run of the game, left waiting for `idleFor` at the credits screen (a poll
// loop) or at the first question (line input, blocked on the keyboard).
Usage runWaiting(const fs::path& game, bool atQuestion, bool withAudio,
                 std::chrono::seconds idleFor) {
  Usage result;
  int master = -1;
  winsize size{30, 100, 0, 0};
  const auto started = std::chrono::steady_clock::now();
  const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid == 0) {
    // SDL's dummy driver runs the audio callback as a device would; an unknown
    // driver leaves the game without sound.
    setenv("SDL_AUDIODRIVER", withAudio ? "dummy" : "none", 1);
    execl(game.c_str(), game.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  fcntl(master, F_SETFL, O_NONBLOCK);
  std::string output;
  result.reached = readUntil(master, output, "CONTINUE");
  if (result.reached && atQuestion) {
    [[maybe_unused]] ssize_t n = ::write(master, "x", 1);
    result.reached = readUntil(master, output, "continue...");
    n = ::write(master, " ", 1);
    result.reached = result.reached && readUntil(master, output, "INSTRUCTIONS?");
  }
  // Idle, but keep reading so that the game's writes never block.
  const auto end = std::chrono::steady_clock::now() + idleFor;
  while (std::chrono::steady_clock::now() < end)
    readUntil(master, output, "\x01never", 1s);
  kill(pid, SIGTERM);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  result.wallSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  result.cpuSeconds = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
                      usage.ru_stime.tv_usec / 1e6;
  ::close(master);
  return result;
}

// Arguments: where it waits (0 credits, 1 question), and 1 with an audio
// device, 0 without. Two runs, waiting 1 s and 6 s: the difference is what
// waiting costs, without the start-up.
void BM_IdleCpu(benchmark::State& state) {
  const fs::path game = gamePath();
  if (!fs::exists(game)) {
    state.SkipWithError("build/vorpax is not built");
    return;
  }
  const bool atQuestion = state.range(0) != 0;
  const bool withAudio = state.range(1) != 0;
  for (auto _ : state) {
    const Usage brief = runWaiting(game, atQuestion, withAudio, 1s);
    const Usage longer = runWaiting(game, atQuestion, withAudio, 6s);
    if (!brief.reached || !longer.reached) {
      state.SkipWithError("the game did not reach its waiting screen");
      return;
    }
    state.counters["run_cpu_percent"] = 100.0 * longer.cpuSeconds / longer.wallSeconds;
    state.counters["waiting_cpu_percent"] =
        100.0 * (longer.cpuSeconds - brief.cpuSeconds) / (longer.wallSeconds - brief.wallSeconds);
  }
}
BENCHMARK(BM_IdleCpu)
    ->ArgsProduct({{0, 1}, {1, 0}})
    ->ArgNames({"question", "audio"})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
}  // namespace vorpax
