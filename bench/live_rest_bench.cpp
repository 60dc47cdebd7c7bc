// How often the live game wakes while a screen stands still, and what it costs:
// build/vorpax (or the program VORPAX_GAME names) runs on a pseudo-terminal
// without an audio device, is led to a screen and left there; over the window
// (VORPAX_REST_SECONDS, 30 by default) every thread's runs on a cpu and its cpu
// time are read from /proc/PID/task/*/schedstat. A measurement, not a test: it
// only reports, as counters per second of the window.

#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace vorpax {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

fs::path gamePath() {
  if (const char* game = std::getenv("VORPAX_GAME")) return game;
  if (const char* dir = std::getenv("VORPAX_BUILD_DIR")) return fs::path(dir) / "vorpax";
  return fs::read_symlink("/proc/self/exe").parent_path() / "vorpax";
}

std::chrono::seconds window() {
  const char* text = std::getenv("VORPAX_REST_SECONDS");
  const int seconds = text != nullptr ? std::atoi(text) : 30;
  return std::chrono::seconds(seconds > 0 ? seconds : 30);
}

// Reads the terminal (so that the game's writes never block) until `text` has
// come or the time is up.
bool readUntil(int master, std::string& output, const std::string& text,
               std::chrono::milliseconds timeout = 10s) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  char buffer[4096];
  while (std::chrono::steady_clock::now() < end) {
    ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n > 0) output.append(buffer, static_cast<std::size_t>(n));
    if (!text.empty() && output.find(text) != std::string::npos) return true;
    if (n <= 0) std::this_thread::sleep_for(5ms);
  }
  return false;
}

void type(int master, const std::string& keys) {
  [[maybe_unused]] ssize_t n = ::write(master, keys.data(), keys.size());
}

struct Schedule {
  double cpuNs = 0;
  double runs = 0;
};

// The sum over the process's threads: schedstat's first field (ns on a cpu) and
// third (times run on a cpu).
Schedule scheduleOf(pid_t pid) {
  Schedule total;
  const fs::path tasks = fs::path("/proc") / std::to_string(pid) / "task";
  std::error_code error;
  for (const auto& task : fs::directory_iterator(tasks, error)) {
    std::ifstream in(task.path() / "schedstat");
    double cpu = 0, wait = 0, runs = 0;
    if (in >> cpu >> wait >> runs) {
      total.cpuNs += cpu;
      total.runs += runs;
    }
  }
  return total;
}

enum class Screen { Credits, Banner, Question, Play };

// Leads the game from its start to the screen; false when it never came.
bool leadTo(int master, std::string& output, Screen screen) {
  if (!readUntil(master, output, "CONTINUE")) return false;
  if (screen == Screen::Credits) return true;
  type(master, "x");
  if (!readUntil(master, output, "continue...")) return false;
  if (screen == Screen::Banner) return true;
  type(master, " ");
  if (!readUntil(master, output, "INSTRUCTIONS?")) return false;
  if (screen == Screen::Question) return true;
  type(master, "n\r");
  if (!readUntil(master, output, "NAME PLEASE")) return false;
  type(master, "REST\r");
  if (!readUntil(master, output, "LAST SCORE")) return false;
  type(master, "1\r");
  return readUntil(master, output, "FUEL:");
}

// Arguments: the screen (0 credits, 1 banner, 2 question, 3 play).
void BM_RestWakeUps(benchmark::State& state) {
  const fs::path game = gamePath();
  if (!fs::exists(game)) {
    state.SkipWithError("build/vorpax is not built");
    return;
  }
  const auto screen = static_cast<Screen>(state.range(0));
  // Play ends when the fuel runs out, about half a minute in.
  const std::chrono::seconds length = screen == Screen::Play ? std::min(window(), 20s) : window();
  for (auto _ : state) {
    int master = -1;
    winsize size{25, 80, 0, 0};
    const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid == 0) {
      setenv("SDL_AUDIODRIVER", "none", 1);  // no audio thread: another part's cost
      execl(game.c_str(), game.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    fcntl(master, F_SETFL, O_NONBLOCK);
    std::string output;
    const bool reached = leadTo(master, output, screen);
    readUntil(master, output, "", 1s);  // settled
    const Schedule before = scheduleOf(pid);
    const auto started = std::chrono::steady_clock::now();
    readUntil(master, output, "", length);
    const Schedule after = scheduleOf(pid);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    ::close(master);
    if (!reached) {
      state.SkipWithError("the game did not reach the screen");
      return;
    }
    state.counters["wakeups_per_second"] = (after.runs - before.runs) / seconds;
    state.counters["cpu_percent"] = 100.0 * (after.cpuNs - before.cpuNs) / 1e9 / seconds;
    state.counters["seconds"] = seconds;
  }
}
BENCHMARK(BM_RestWakeUps)
    ->DenseRange(0, 3)
    ->ArgNames({"screen"})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
}  // namespace vorpax
