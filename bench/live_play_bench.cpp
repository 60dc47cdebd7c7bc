// What the live game costs in play: the tests' ranking game (a recording of a
// whole game) replayed live with --replay, by build/vorpax in a tmux session of
// the bench's own and by build/vorpax-window on an Xvfb server of its own, both
// without an audio device. Over 20 seconds of play the threads' wake-ups (the
// times one slept and was woken: its own context switches), the times they were
// put on a processor (from /proc/PID/task/*/schedstat: wake-ups and the returns
// after other work took the processor from them) and their time on a processor
// are summed, and set beside the changed frames of the same stretch of program
// time, counted on a headless run of the recording as the display shows them
// (one a 1/60 s frame at most). Beside the terminal game, vorpax_frame_floor in
// the same tmux does the least a changed frame needs (a sleep and a write) at
// the same rate: what that costs on this machine is the floor of the game's
// cost. A measurement, not a test.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "console/console.h"
#include "console/program_control.h"
#include "flow/program_flow.h"
#include "headless/headless_platform.h"
#include "headless/key_script.h"
#include "live/live_pacer.h"
#include "pc/screen_copy.h"
#include "play/game_state.h"
#include "support/shell.h"
#include "support/temporary_directory.h"
#include "support/xvfb.h"

namespace vorpax {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr auto kPlayFrom = 3s;    // the untimed keys are typed, play has begun
constexpr auto kPlayUntil = 23s;  // long before the game's end
const std::string kRecording =
    std::string(VORPAX_SOURCE_DIR) + "/tests/e2e/scripts/ranking_game.txt";

fs::path buildDir() {
  if (const char* dir = std::getenv("VORPAX_BUILD_DIR")) return dir;
  return fs::read_symlink("/proc/self/exe").parent_path();
}

struct Schedule {
  double cpuSeconds = 0;
  double slices = 0;  // times put on a processor
  // Of the context switches: the threads' own waits, and other work taking
  // the processor from them (which a busy machine adds).
  double voluntary = 0;
  double involuntary = 0;
};

Schedule scheduleOf(pid_t pid) {
  Schedule total;
  std::error_code error;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    std::ifstream in(task.path() / "schedstat");
    double ran = 0, waited = 0, slices = 0;
    if (in >> ran >> waited >> slices) {
      total.cpuSeconds += ran / 1e9;
      total.slices += slices;
    }
    std::ifstream status(task.path() / "status");
    std::string field;
    double count = 0;
    while (status >> field) {
      if (field == "voluntary_ctxt_switches:" && status >> count) total.voluntary += count;
      if (field == "nonvoluntary_ctxt_switches:" && status >> count) total.involuntary += count;
    }
  }
  return total;
}

// The recording's pacer, presenting at every deadline (1/120 s of program
// time apart at most) as a live pacer may; the run is cut at `until`.
class EveryDeadline final : public Pacer {
 public:
  EveryDeadline(Pacer& script, ProgramTicks until) : script_(script), until_(until) {}
  struct Cut {};
  PaceDecision reachTime(ProgramTicks now) override {
    if (now >= until_) throw Cut{};
    this->now = now;
    PaceDecision decision = script_.reachTime(now);
    decision.nextDeadline = std::min(decision.nextDeadline, now + kPaceInterval);
    decision.present = true;
    return decision;
  }
  ProgramTicks idle(ProgramTicks now, IdleKind kind) override {
    this->now = script_.idle(now, kind);
    return this->now;
  }
  ProgramTicks now = 0;  // at the last call

 private:
  Pacer& script_;
  ProgramTicks until_;
};

// Counts the 1/60 s frames of program time from `from` on whose screen
// differs from the one shown before.
class ChangedFrames final : public Display {
 public:
  ChangedFrames(const EveryDeadline& pacer, ProgramTicks from) : pacer_(pacer), from_(from) {}
  void present(const ScreenView& view) override {
    if (copyScreen(last_, view) && pacer_.now >= from_) ++changes;
    const std::uint64_t frame = pacer_.now / (kTimerHz / 60);
    if (frame == lastFrame_) return;
    lastFrame_ = frame;
    if (copyScreen(shown_, view) && pacer_.now >= from_) ++count;
  }
  int count = 0;
  int changes = 0;  // at deadlines, without the cap of one a frame

 private:
  const EveryDeadline& pacer_;
  ProgramTicks from_;
  std::uint64_t lastFrame_ = ~std::uint64_t{0};
  ScreenCopy shown_, last_;
};

struct Frames {
  double changed = 0;  // a second: frames shown that changed
  double changes = 0;  // a second: deadlines whose screen changed
};

Frames framesPerSecond() {
  std::ifstream in(kRecording);
  std::stringstream text;
  text << in.rdbuf();
  Keyboard keyboard;
  HeadlessPlatform headless{keyboard};
  for (const ScriptEvent& event : parseKeyScript(text.str()))
    headless.pacer.push(event);
  EveryDeadline pacer(headless.pacer, ticksOfDuration(kPlayUntil));
  ChangedFrames display(pacer, ticksOfDuration(kPlayFrom));
  Console console{
      Platform{display, headless.speaker, pacer, *headless.files, *headless.system, headless},
      keyboard};
  GameState state;
  try {
    runToEnd(console, [&] { programFlow(console, state); });
  } catch (const EveryDeadline::Cut&) {
  }
  const double seconds = std::chrono::duration<double>(kPlayUntil - kPlayFrom).count();
  return {display.count / seconds, display.changes / seconds};
}

struct PlayCost {
  Schedule schedule;
  double seconds = 0;
};

// Measures `pid` from kPlayFrom to kPlayUntil after `started`.
PlayCost measurePlay(pid_t pid, std::chrono::steady_clock::time_point started) {
  std::this_thread::sleep_until(started + kPlayFrom);
  const Schedule before = scheduleOf(pid);
  const auto from = std::chrono::steady_clock::now();
  std::this_thread::sleep_until(started + kPlayUntil);
  const Schedule after = scheduleOf(pid);
  PlayCost cost;
  cost.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
  cost.schedule.cpuSeconds = after.cpuSeconds - before.cpuSeconds;
  cost.schedule.slices = after.slices - before.slices;
  cost.schedule.voluntary = after.voluntary - before.voluntary;
  cost.schedule.involuntary = after.involuntary - before.involuntary;
  return cost;
}

void report(benchmark::State& state, const PlayCost& cost, const Frames& counted) {
  const double frames = counted.changed;
  state.counters["changes_per_second"] = counted.changes;
  const double wakeups = cost.schedule.voluntary / cost.seconds;
  state.counters["wakeups_per_second"] = wakeups;
  state.counters["cpu_percent"] = 100.0 * cost.schedule.cpuSeconds / cost.seconds;
  state.counters["changed_frames_per_second"] = frames;
  state.counters["wakeups_per_changed_frame"] = frames > 0 ? wakeups / frames : 0;
  state.counters["preempted_per_second"] = cost.schedule.involuntary / cost.seconds;
  state.counters["scheduled_per_second"] = cost.schedule.slices / cost.seconds;
  state.counters["scheduled_per_changed_frame"] =
      frames > 0 ? cost.schedule.slices / cost.seconds / frames : 0;
}

// Runs `command` in a new tmux session on `socket`; its pane's process, or 0.
pid_t startInTmux(const std::string& tmux, const std::string& directory,
                  const std::string& command) {
  support::runShell(tmux + "new-session -d -x 100 -y 30 \"cd '" + directory + "' && " + command +
                    "\"");
  const std::string pane = support::runShell(tmux + "display-message -p '#{pane_pid}'");
  return static_cast<pid_t>(std::atoi(pane.c_str()));
}

void BM_PlayTerminal(benchmark::State& state) {
  const fs::path game = buildDir() / "vorpax";
  const Frames counted = framesPerSecond();
  for (auto _ : state) {
    support::TemporaryDirectory directory("vorpax-play-bench");
    const std::string socket = (directory.path() / "tmux").string();
    const std::string tmux = "tmux -S '" + socket + "' -f /dev/null ";
    const std::string dir = directory.path().string();
    // The floor first, at the game's rate of changed frames, over as long a stretch.
    auto started = std::chrono::steady_clock::now();
    const pid_t floor = startInTmux(tmux, dir,
                                    "exec '" + (buildDir() / "vorpax_frame_floor").string() + "' " +
                                        std::to_string(counted.changed));
    if (floor <= 0) {
      state.SkipWithError("tmux did not start the floor");
      return;
    }
    const PlayCost floorCost = measurePlay(floor, started);
    support::runShell(tmux + "kill-server");
    started = std::chrono::steady_clock::now();
    const pid_t pid = startInTmux(
        tmux, dir,
        "SDL_AUDIODRIVER=none exec '" + game.string() + "' --replay '" + kRecording + "'");
    if (pid <= 0) {
      state.SkipWithError("tmux did not start the game");
      return;
    }
    const PlayCost cost = measurePlay(pid, started);
    support::runShell(tmux + "kill-server");
    report(state, cost, counted);
    const double floorCpu = 100.0 * floorCost.schedule.cpuSeconds / floorCost.seconds;
    state.counters["floor_cpu_percent"] = floorCpu;
    state.counters["floor_scheduled_per_second"] = floorCost.schedule.slices / floorCost.seconds;
    state.counters["cpu_over_floor"] =
        floorCpu > 0 ? 100.0 * cost.schedule.cpuSeconds / cost.seconds / floorCpu : 0;
  }
}
BENCHMARK(BM_PlayTerminal)->Iterations(1)->Unit(benchmark::kSecond);

void BM_PlayWindow(benchmark::State& state) {
  const fs::path game = buildDir() / "vorpax-window";
  for (auto _ : state) {
    support::Xvfb server;
    if (server.display().empty()) {
      state.SkipWithError("Xvfb did not start");
      return;
    }
    support::TemporaryDirectory directory("vorpax-play-bench");
    const auto started = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::setenv("DISPLAY", server.display().c_str(), 1);
      ::setenv("SDL_AUDIODRIVER", "none", 1);
      if (::chdir(directory.path().c_str()) != 0) ::_exit(126);
      ::execl(game.c_str(), game.c_str(), "--replay", kRecording.c_str(),
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    support::Child child(pid);
    const PlayCost cost = measurePlay(pid, started);
    if (child.wait(0s)) {
      state.SkipWithError("the game ended before the measurement did");
      return;
    }
    ::kill(pid, SIGTERM);
    child.wait(10s);
    report(state, cost, framesPerSecond());
  }
}
BENCHMARK(BM_PlayWindow)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace vorpax
