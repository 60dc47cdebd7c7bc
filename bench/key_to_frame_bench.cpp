// From a key to the frame that shows it, in program terms. A live frontend
// hands keys to the program at its pacer's calls (every 1/120 s of program time
// while the program runs) and presents at most one frame each 1/60 s. Here a
// cursor key arrives at many moments of play, while the game's traps are armed;
// the figures are the frontend's two parts, from the key's arrival to the
// program taking it and from the fighter's move on the console's screen to the
// first frame presented with it, and the whole way, which also holds the
// game's own steps from the handler to its drawing of the fighter.
//
// Paced by changes (argument 1) the program runs ahead of real time between
// the changes it shows, sleeping to show one at its program time, or at a
// deadline further ahead than kRunAhead: a key that comes meanwhile is taken
// at the first of its deadlines after the sleep.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "console/console.h"
#include "headless/headless_platform.h"
#include "live/live_pacer.h"
#include "pc/key_codes.h"
#include "pc/screen_copy.h"
#include "play/game_cycle.h"
#include "play/game_state.h"
#include "support/autopilot.h"

namespace vorpax {
namespace {

struct MeasureDone {};

// The fighter's row: the arrow (code 27) in column 2.
std::optional<int> fighterRow(const Cell* cells, int width) {
  for (int row = 1; row <= kScreenRows; ++row) {
    if (cells[static_cast<std::size_t>((row - 1) * width + 1)].code == 27) return row;
  }
  return std::nullopt;
}

struct Press {
  ProgramTicks arrived = 0;
  ProgramTicks taken = 0;
  ProgramTicks moved = 0;  // on the console's screen
  ProgramTicks shown = 0;  // in a presented frame
};

// Consulted at every trap check, so that it sees the console's screen between
// two steps; it takes keys and presents only where the live pacer would.
class LiveLikePacer final : public Pacer, public Display {
 public:
  LiveLikePacer(Keyboard& keyboard, const TextScreen& screen, bool byChanges)
      : keyboard_(keyboard), screen_(screen), byChanges_(byChanges) {}

  PaceDecision reachTime(ProgramTicks now) override {
    now_ = now;
    const std::optional<int> row = fighterRow(screen_.cells.data(), screen_.width);
    if (press_ && press_->taken != 0 && press_->moved == 0 && row && row != rowBefore_) {
      press_->moved = now;
    }
    if (!press_ && now > nextPressAfter_ && support::trapsReady(keyboard_)) {
      press_ = Press{now + phase_};  // between two of the pacer's calls, at a moving phase
      phase_ = (phase_ + 997) % kPaceInterval;
      rowBefore_ = row;
    }
    PaceDecision decision{now + 1, false};
    if (now < nextPaceCall_) return decision;
    nextPaceCall_ = now + kPaceInterval;
    // Real time has reached program time here on a beat; paced by changes,
    // only as far as the last change shown, unless the program is further
    // ahead than kRunAhead and waits here (a key that comes is taken at once).
    if (byChanges_ && now > reached_ + kRunAhead) {
      reached_ = now;
      ++sleeps;
    }
    if (press_ && press_->taken == 0 && (byChanges_ ? reached_ : now) >= press_->arrived) {
      keyboard_.keyDown(functionKey(up_ ? makeCode::kUp : makeCode::kDown));
      press_->taken = now;
      up_ = !up_;
    }
    const std::uint64_t frame = now * 60 / kTimerHz;
    if (frame != lastFrame_) {
      decision.present = true;
      lastFrame_ = frame;
    }
    return decision;
  }
  ProgramTicks idle(ProgramTicks now, IdleKind) override { return now; }

  void present(const ScreenView& view) override {
    if (copyScreen(shown_, view) && byChanges_ && now_ > reached_) {
      reached_ = now_;  // slept to show it
      ++sleeps;
    }
    if (!press_ || press_->moved == 0) return;
    if (fighterRow(view.cells.data(), view.width) == rowBefore_) return;
    press_->shown = now_;
    presses.push_back(*press_);
    press_.reset();
    nextPressAfter_ = now_ + ticksFromMilliseconds(200);
    if (presses.size() == kPresses) throw MeasureDone{};
  }

  static constexpr std::size_t kPresses = 60;
  std::vector<Press> presses;
  int sleeps = 0;  // paced by changes: waits for real time, to show a change or at a deadline
  ProgramTicks now() const { return now_; }

 private:
  Keyboard& keyboard_;
  const TextScreen& screen_;
  const bool byChanges_;
  ScreenCopy shown_;
  ProgramTicks reached_ = 0;  // paced by changes: the real time the program has seen
  ProgramTicks now_ = 0;
  ProgramTicks nextPaceCall_ = 0;
  ProgramTicks nextPressAfter_ = ticksFromMilliseconds(500);
  ProgramTicks phase_ = 0;
  std::optional<Press> press_;
  std::optional<int> rowBefore_;
  bool up_ = true;
  std::uint64_t lastFrame_ = ~std::uint64_t{0};
};

double milliseconds(ProgramTicks t) {
  return 1000.0 * static_cast<double>(t) / static_cast<double>(kTimerHz);
}

void BM_KeyToFrame(benchmark::State& state) {
  std::vector<Press> all;
  int sleeps = 0;
  double seconds = 0;
  for (auto _ : state) {
    Keyboard keyboard;
    HeadlessPlatform headless{keyboard};
    // The pacer watches the console's screen: it is given the screen's place
    // before the console that holds it is built, and looks only once it runs.
    struct Run {
      Run(Keyboard& k, HeadlessPlatform& h, bool byChanges)
          : pacer(k, console.screen, byChanges),
            console{Platform{pacer, h.speaker, pacer, *h.files, *h.system, h}, k} {}
      LiveLikePacer pacer;
      Console console;
    };
    Run run(keyboard, headless, state.range(0) != 0);
    setWidth(run.console.screen, 40);
    GameState gameState;
    Game game{run.console, gameState};
    try {
      initGame(game);
      runCycle(game);
    } catch (const MeasureDone&) {
    }
    all.insert(all.end(), run.pacer.presses.begin(), run.pacer.presses.end());
    sleeps += run.pacer.sleeps;
    seconds += static_cast<double>(run.pacer.now()) / static_cast<double>(kTimerHz);
  }
  if (all.empty()) {
    state.SkipWithError("no press was seen on the screen");
    return;
  }
  ProgramTicks takeMax = 0, showMax = 0, wholeMax = 0;
  double takeSum = 0, showSum = 0, wholeSum = 0;
  for (const Press& p : all) {
    takeMax = std::max(takeMax, p.taken - p.arrived);
    showMax = std::max(showMax, p.shown - p.moved);
    wholeMax = std::max(wholeMax, p.shown - p.arrived);
    takeSum += milliseconds(p.taken - p.arrived);
    showSum += milliseconds(p.shown - p.moved);
    wholeSum += milliseconds(p.shown - p.arrived);
  }
  const double n = static_cast<double>(all.size());
  state.counters["take_mean_ms"] = takeSum / n;
  state.counters["take_max_ms"] = milliseconds(takeMax);
  state.counters["show_mean_ms"] = showSum / n;
  state.counters["show_max_ms"] = milliseconds(showMax);
  state.counters["whole_mean_ms"] = wholeSum / n;
  state.counters["whole_max_ms"] = milliseconds(wholeMax);
  state.counters["presses"] = n;
  if (state.range(0) != 0) state.counters["sleeps_per_second"] = sleeps / seconds;
}
// Argument: 0 on the beat of 1/120 s, 1 paced by changes.
BENCHMARK(BM_KeyToFrame)
    ->Arg(0)
    ->Arg(1)
    ->ArgNames({"by_changes"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorpax
