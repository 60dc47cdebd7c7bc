// The live sound on a real sound server, run for run against the WAV export:
// the first 40 s of tests/e2e/scripts/ranking_game.txt, replayed into a
// pulseaudio of the test's own with a null sink of 44 100 Hz mono, whose
// monitor parec records. The window (vorpax-window --replay under Xvfb) plays
// it once on a machine at rest and once while a load generator of the test's
// keeps every core busy (at the lowest priority, for a minute at most); the
// terminal game (vorpax --replay in tmux), whose speaker is the same, plays it
// at rest, and its bells are the terminal's, not the speaker's. When the test
// runs as root, the server and the recorder run at pulseaudio's usual nice
// level of -11, so that a starved recorder is not taken for the program's
// fault. Every run of sound (a silence of more than 5 ms ends one) must come
// out whole: none cut, split or stretched, each as long as the export's to two
// samples, and none later than the best-timed run by more than 25 ms at rest
// and 60 ms under load. ./test installs pulseaudio and pulseaudio-utils; the
// server runs as the user running the test, or as nobody when that is root
// (pulseaudio refuses root), in a private runtime directory, and is gone with
// everything it made after the test, also when the test fails. The tests take
// real time (replays of 40 s): labelled slow, and run alone (RUN_SERIAL) so
// that "at rest" means what it says.

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "audio/beeping_speaker.h"
#include "audio/sound_queue.h"
#include "support/shell.h"
#include "support/temporary_directory.h"
#include "support/wave_analysis.h"
#include "support/xvfb.h"

namespace vorpax {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using support::Child;
using support::runShell;
using support::shellQuoted;

constexpr int kRate = 44'100;
constexpr double kSamplesPerMs = kRate / 1000.0;
// A silence longer than this ends a run of sound: 5 ms.
constexpr std::size_t kRunGap = 221;
// The part of the game replayed: its first 40 s.
constexpr std::int64_t kReplayedMs = 40'000;
constexpr int kNobody = 65534;

fs::path buildDirectory() {
  const char* dir = std::getenv("VORPAX_BUILD_DIR");
  return fs::absolute(dir != nullptr ? dir : "build");
}

// A run of sound: where it starts and ends, in samples, to a fraction of one
// (the square wave starts high from silence and ends at a level's end), and
// whether its first half-cycle is the beep's.
struct SoundRun {
  double start = 0;
  double end = 0;
  double firstHalfCycle = 0;
  double length() const { return end - start; }
};

std::vector<SoundRun> soundRuns(const std::vector<std::int16_t>& samples) {
  std::vector<SoundRun> runs;
  const double a = kSpeakerAmplitude;
  std::size_t i = 0;
  while (i < samples.size()) {
    if (samples[i] == 0) {
      ++i;
      continue;
    }
    std::size_t last = i;
    for (std::size_t j = i; j < samples.size() && j <= last + kRunGap; ++j) {
      if (samples[j] != 0) last = j;
    }
    SoundRun run;
    run.start = static_cast<double>(i) + 1.0 - samples[i] / a;
    run.end = static_cast<double>(last) + std::abs(samples[last]) / a;
    for (std::size_t j = i + 1; j <= last; ++j) {
      if (samples[j] < kSpeakerAmplitude) {  // the first fall from high
        run.firstHalfCycle = static_cast<double>(j) + (samples[j] / a + 1.0) / 2.0 - run.start;
        break;
      }
    }
    runs.push_back(run);
    i = last + 1;
  }
  return runs;
}

// The beep's first half-cycle, in samples.
constexpr double kBeepHalfCycle = kBeepDivisor * static_cast<double>(kRate) / (2.0 * 1'193'180.0);

bool isBeep(const SoundRun& run) {
  return std::abs(run.firstHalfCycle - kBeepHalfCycle) < 1.0;
}

enum class Frontend { Window, Terminal };

std::vector<std::int16_t> rawSamples(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  return samples;
}

std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The key script up to (and with) its last event within the replayed part.
std::string firstPartOfRankingGame() {
  std::istringstream in(
      readText(fs::path(VORPAX_SOURCE_DIR) / "tests" / "e2e" / "scripts" / "ranking_game.txt"));
  std::string kept;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with('@') && std::stoll(line.substr(1)) > kReplayedMs) break;
    kept += line + "\n";
  }
  return kept;
}

// What the test runs a program as: as itself, or (for the sound server, when
// the test runs as root) as nobody; and whether it is part of the measuring
// chain, which when the test may (as root) runs at the sound server's usual
// priority on a desktop (pulseaudio's own nice level, -11), so that what is
// measured is the program and not a starved recorder.
struct RunAs {
  bool nobody = false;
  bool measuring = false;
};

// A program started with `environment` added, in `directory`, its standard
// output and error to files.
std::unique_ptr<Child> spawn(std::vector<std::string> args,
                             const std::vector<std::pair<std::string, std::string>>& environment,
                             const fs::path& directory, const fs::path& output,
                             const fs::path& errors, RunAs as = {}) {
  const bool asNobody = as.nobody;
  if (asNobody) {
    const std::string id = std::to_string(kNobody);
    args.insert(args.begin(),
                {"setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups", "--"});
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (as.measuring && ::geteuid() == 0) ::setpriority(PRIO_PROCESS, 0, -11);
    for (const auto& [name, value] : environment)
      ::setenv(name.c_str(), value.c_str(), 1);
    if (::chdir(directory.c_str()) != 0) ::_exit(126);
    const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0) ::_exit(126);
    ::dup2(out, 1);
    ::dup2(err, 2);
    std::vector<char*> argv;
    for (std::string& arg : args)
      argv.push_back(arg.data());
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  return pid > 0 ? std::make_unique<Child>(pid) : nullptr;
}

// Keeps every core busy while it lives, and at most a minute.
class LoadGenerator {
 public:
  LoadGenerator() {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const auto giveUp = std::chrono::steady_clock::now() + 60s;
    for (unsigned i = 0; i < cores; ++i) {
      threads_.emplace_back([this, giveUp] {
        // At the lowest priority: the cores are busy, but the sound server and
        // the recorder that measure the program are not starved by the test.
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 19);
        std::uint64_t spin = 0;
        while (!stop_.load(std::memory_order_relaxed)) {
          if (++spin % 1'000'000 == 0 && std::chrono::steady_clock::now() > giveUp) return;
        }
      });
    }
  }
  ~LoadGenerator() {
    stop_ = true;
    for (std::thread& thread : threads_)
      thread.join();
  }
  LoadGenerator(const LoadGenerator&) = delete;
  LoadGenerator& operator=(const LoadGenerator&) = delete;

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

class LiveSound : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(buildDirectory() / "vorpax-window")) << "vorpax-window is not built";
    ASSERT_TRUE(fs::exists(buildDirectory() / "vorpax-headless")) << "vorpax-headless is not built";
    ASSERT_EQ(runShell("command -v pulseaudio parec pactl setpriv >/dev/null; echo $?"), "0\n")
        << "pulseaudio, parec or pactl is missing (./test installs pulseaudio and "
           "pulseaudio-utils)";
    ASSERT_FALSE(display.display().empty()) << "Xvfb did not start (./test installs xvfb)";
    for (const fs::path& dir : {home, runtime, game})
      fs::create_directories(dir);
    ::chmod(runtime.c_str(), 0700);
    const bool root = ::geteuid() == 0;
    if (root) {
      // The server's directories are nobody's; the test's own must let nobody through.
      ::chmod(directory.path().c_str(), 0755);
      for (const fs::path& dir : {home, runtime})
        ASSERT_EQ(::chown(dir.c_str(), kNobody, kNobody), 0);
    }
    { std::ofstream(directory.path() / "replay.txt") << firstPartOfRankingGame(); }
    server = spawn(
        {"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disable-shm=yes",
         "--use-pid-file=no", "--system=no", "-L",
         "module-null-sink sink_name=vorpax_capture rate=44100 channels=1 "
         "format=s16le",
         "-L", "module-native-protocol-unix socket=" + socket().string() + " auth-anonymous=1"},
        {{"HOME", home.string()},
         {"XDG_RUNTIME_DIR", runtime.string()},
         {"PULSE_RUNTIME_PATH", runtime.string()}},
        directory.path(), directory.path() / "server.out", directory.path() / "server.err",
        RunAs{.nobody = root, .measuring = true});
    ASSERT_NE(server, nullptr);
    const auto giveUp = std::chrono::steady_clock::now() + 15s;
    while (runShell(clientEnvironment() + " pactl info >/dev/null 2>&1; echo $?") != "0\n") {
      ASSERT_LT(std::chrono::steady_clock::now(), giveUp)
          << "the sound server did not start: " << readText(directory.path() / "server.err");
      std::this_thread::sleep_for(100ms);
    }
  }

  fs::path socket() const { return runtime / "native"; }
  std::vector<std::pair<std::string, std::string>> clientVariables() const {
    return {{"PULSE_SERVER", "unix:" + socket().string()},
            {"PULSE_COOKIE", (directory.path() / "client-cookie").string()},
            {"HOME", game.string()}};
  }
  std::string clientEnvironment() const {
    std::string words;
    for (const auto& [name, value] : clientVariables())
      words += name + "=" + shellQuoted(value) + " ";
    return words;
  }

  // The export's runs, from the same script.
  std::vector<SoundRun> exportRuns() {
    const fs::path scratch = directory.path() / "headless";
    fs::create_directories(scratch);
    const std::string command = "cd " + shellQuoted(scratch.string()) + " && " +
                                shellQuoted((buildDirectory() / "vorpax-headless").string()) +
                                " --script ../replay.txt --wav ../export.wav";
    runShell(command);
    const std::optional<support::WavData> wav =
        support::readWav(readText(directory.path() / "export.wav"));
    if (!wav) {
      ADD_FAILURE() << "the export wrote no WAV file";
      return {};
    }
    std::vector<SoundRun> runs = soundRuns(wav->samples);
    std::erase_if(runs,
                  [](const SoundRun& run) { return run.start >= kReplayedMs * kSamplesPerMs; });
    return runs;
  }

  // The replay played by `frontend` into the null sink and recorded from its monitor.
  std::vector<SoundRun> liveRuns(const std::string& name, Frontend frontend, bool loaded) {
    const fs::path capture = directory.path() / (name + ".raw");
    std::unique_ptr<Child> recorder =
        spawn({"parec", "--latency-msec=10", "--rate=44100", "--channels=1", "--format=s16le",
               "--device=vorpax_capture.monitor", "--raw"},
              clientVariables(), directory.path(), capture, directory.path() / (name + ".err"),
              RunAs{.measuring = true});
    std::this_thread::sleep_for(500ms);
    {
      std::optional<LoadGenerator> load;
      if (loaded) load.emplace();
      std::vector<std::pair<std::string, std::string>> variables = clientVariables();
      variables.emplace_back("SDL_AUDIODRIVER", "pulseaudio");
      if (frontend == Frontend::Window) {
        variables.emplace_back("DISPLAY", display.display());
        std::unique_ptr<Child> window =
            spawn({(buildDirectory() / "vorpax-window").string(), "--replay", "../replay.txt"},
                  variables, game, directory.path() / (name + "-window.out"),
                  directory.path() / (name + "-window.err"));
        // The replayed part, and the time the window takes to start and sound.
        std::this_thread::sleep_for(std::chrono::milliseconds(kReplayedMs) + 1500ms);
        const std::optional<int> ended = window->wait(0s);
        EXPECT_FALSE(ended.has_value())
            << "the window ended early, exit code " << ended.value_or(0) << ": "
            << readText(directory.path() / (name + "-window.err"));
        ::kill(window->pid(), SIGTERM);
        window->wait(10s);
      } else {
        // A tmux of the test's own: the game's terminal, large enough for its screen.
        const std::string tmux =
            "tmux -S " + shellQuoted((directory.path() / "tmux").string()) + " -f /dev/null ";
        std::string command = "cd " + shellQuoted(game.string()) + " && exec env";
        for (const auto& [variable, value] : variables)
          command += " " + variable + "=" + shellQuoted(value);
        command += " " + shellQuoted((buildDirectory() / "vorpax").string()) +
                   " --replay ../replay.txt 2>" +
                   shellQuoted((directory.path() / (name + "-game.err")).string());
        EXPECT_EQ(runShell(tmux + "new-session -d -x 100 -y 30 " + shellQuoted(command) +
                           " >/dev/null 2>&1; echo $?"),
                  "0\n");
        std::this_thread::sleep_for(std::chrono::milliseconds(kReplayedMs) + 1500ms);
        EXPECT_EQ(runShell(tmux + "list-panes -F '#{pane_dead}' 2>/dev/null"), "0\n")
            << "the game ended early: " << readText(directory.path() / (name + "-game.err"));
        runShell(tmux + "kill-server >/dev/null 2>&1");
      }
    }
    ::kill(recorder->pid(), SIGINT);
    recorder->wait(10s);
    return soundRuns(rawSamples(capture));
  }

  // Compares the live runs with the export's, run for run: the pieces heard
  // from the start of one until its length and 100 ms after (the runs of the
  // game lie more than half a second apart) are what became of it. The worst
  // lateness after the best-timed run, in ms.
  double compare(const std::vector<SoundRun>& exported, const std::vector<SoundRun>& live,
                 const std::string& name, double latenessBound) {
    std::ostringstream table;
    table << name << ": " << exported.size() << " runs exported, " << live.size() << " heard\n";
    const double beepLength = kBeepSteps * support::samplesPerStep(kRate);
    std::vector<double> offsets;
    int faults = 0;
    std::size_t next = 0;
    for (std::size_t k = 0; k < exported.size(); ++k) {
      table << "  " << k + 1 << ": export at " << exported[k].start / kSamplesPerMs << " ms, "
            << exported[k].length() << " samples;";
      if (next >= live.size()) {
        table << " not heard <<<\n";
        ++faults;
        continue;
      }
      // The window's beep lasts its whole engine steps, the export's 0.2 s exactly.
      const bool beep = isBeep(exported[k]);
      const double expected = beep ? beepLength : exported[k].length();
      const double start = live[next].start;
      std::size_t pieces = 0;
      double end = start;
      while (next < live.size() && live[next].start < start + expected + 100 * kSamplesPerMs) {
        end = live[next++].end;
        ++pieces;
      }
      const double difference = end - start - expected;
      // The beep of the program's start sounds before the opening keys, whose
      // waits take real time live and up to 2 s of the export's: its timing is
      // not the game's.
      if (!beep) offsets.push_back(start - exported[k].start);
      table << " heard " << end - start << " samples (" << difference << ") in " << pieces
            << (pieces == 1 ? " piece, " : " pieces, ")
            << (start - exported[k].start) / kSamplesPerMs << " ms after it";
      if (pieces != 1 || std::abs(difference) > 2.0) {
        table << " <<<";
        ++faults;
      }
      table << "\n";
    }
    for (; next < live.size(); ++next) {
      // Sound after the replayed part (the game plays on) ends the comparison.
      const bool after =
          !offsets.empty() && live[next].start - offsets.back() >= kReplayedMs * kSamplesPerMs;
      table << "  heard " << live[next].length() << " samples more"
            << (after ? ", after the replayed part\n" : " <<<\n");
      if (!after) ++faults;
    }
    double worst = 0;
    if (!offsets.empty()) {
      const double best = *std::min_element(offsets.begin(), offsets.end());
      for (double offset : offsets)
        worst = std::max(worst, (offset - best) / kSamplesPerMs);
    }
    table << "  lateness after the best-timed run: at most " << worst << " ms\n";
    std::cout << table.str();
    EXPECT_EQ(faults, 0) << table.str();
    EXPECT_LE(worst, latenessBound) << table.str();
    RecordProperty(name + "Runs", static_cast<int>(live.size()));
    RecordProperty(name + "WorstLatenessMicroseconds", static_cast<int>(worst * 1000));
    return worst;
  }

  support::TemporaryDirectory directory{"vorpax-live-sound"};
  fs::path home = directory.path() / "server-home";
  fs::path runtime = directory.path() / "server-runtime";
  fs::path game = directory.path() / "game";
  support::Xvfb display;
  std::unique_ptr<Child> server;
};

TEST_F(LiveSound, ReplayInTheWindowSoundsRunForRunAsTheExportAtRestAndUnderLoad) {
  const std::vector<SoundRun> exported = exportRuns();
  ASSERT_GE(exported.size(), 10u) << "the export has too few runs of sound to compare";
  compare(exported, liveRuns("rest", Frontend::Window, false), "AtRest", 25.0);
  compare(exported, liveRuns("load", Frontend::Window, true), "UnderLoad", 60.0);
}

TEST_F(LiveSound, ReplayInATerminalSoundsRunForRunAsTheExportButItsBells) {
  std::vector<SoundRun> exported = exportRuns();
  // The terminal rings its own bell: the speaker sounds no beep there.
  std::erase_if(exported, isBeep);
  ASSERT_GE(exported.size(), 10u) << "the export has too few runs of sound to compare";
  compare(exported, liveRuns("terminal", Frontend::Terminal, false), "InATerminal", 25.0);
}

}  // namespace
}  // namespace vorpax
