// The frames of a whole game as the live display receives them, replayed
// through the terminal renderer: bytes a frame and time a game. The game is
// played headless on program time, with a present at most every 1/60 s of it
// as the live pacer asks, and a player who moves and fires five times a second.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "console/console.h"
#include "platform/live_display.h"
#include "platform/live_pacer.h"
#include "play/game_cycle.h"
#include "play/game_state.h"

namespace vorpax {
namespace {

class QuietSpeaker final : public Speaker {
 public:
  void toneStarted(std::uint64_t, std::uint16_t, std::uint16_t) override {}
  void speakerOff(std::uint64_t) override {}
  void soundStopped(std::uint64_t) override {}
  void bell(std::uint64_t) override {}
};

class RecordingDisplay final : public Display {
 public:
  void present(const ScreenView& view) override {
    frames.emplace_back();
    copyView(frames.back(), view);
  }
  std::vector<ViewCopy> frames;
};

// Presents once a 1/60 s frame of program time; presses Up, F1, Down, F1 in
// turn every 0.2 s.
class PlayerPacer final : public Pacer {
 public:
  explicit PlayerPacer(KeySink& keys) : keys_(keys) {}
  PaceDecision reachTime(ProgramTicks now) override {
    const ProgramTicks frameTicks = kTimerHz / 60;
    if (now >= nextPress_) {
      constexpr KeyEvent kKeys[] = {functionKey(72), functionKey(59), functionKey(80),
                                    functionKey(59)};
      keys_.keyDown(kKeys[presses_++ % 4]);
      nextPress_ = now + kTimerHz / 5;
    }
    const bool present = now / frameTicks != lastFrame_;
    lastFrame_ = now / frameTicks;
    return {now + kPaceInterval, present};
  }
  ProgramTicks idle(ProgramTicks now, IdleKind) override { return now; }

 private:
  KeySink& keys_;
  ProgramTicks nextPress_ = 0;
  std::uint64_t lastFrame_ = ~std::uint64_t{0};
  int presses_ = 0;
};

const std::vector<ViewCopy>& recordedGame() {
  static const std::vector<ViewCopy> frames = [] {
    RecordingDisplay display;
    QuietSpeaker speaker;
    Keyboard relayTarget;
    struct Relay final : KeySink {
      KeySink* target = nullptr;
      void keyDown(const KeyEvent& e) override { target->keyDown(e); }
    } relay;
    PlayerPacer pacer(relay);
    Console console{Platform{display, speaker, pacer}};
    relay.target = &console.keyboard;
    setWidth(console.screen, 40);
    GameState state;
    Game game{console, state};
    initGame(game);
    runCycle(game);
    return display.frames;
  }();
  return frames;
}

// Argument: 1 true colour, 0 the 16 ANSI colours (both with synchronized output).
void BM_ReplayGameFrames(benchmark::State& state) {
  const std::vector<ViewCopy>& frames = recordedGame();
  const TerminalCaps caps{state.range(0) != 0, true};
  std::size_t total = 0;
  std::size_t largest = 0;
  std::size_t full = 0;
  for (auto _ : state) {
    RendererState renderer;
    total = 0;
    largest = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
      const std::string bytes = renderFrame(renderer, viewOf(frames[i]), caps, 30, 100, true);
      if (i == 0) {
        full = bytes.size();
      } else {
        total += bytes.size();
        largest = std::max(largest, bytes.size());
      }
      benchmark::DoNotOptimize(bytes.data());
    }
  }
  state.counters["frames"] = static_cast<double>(frames.size());
  state.counters["first_frame_bytes"] = static_cast<double>(full);
  state.counters["bytes_per_frame"] = static_cast<double>(total) / (frames.size() - 1);
  state.counters["largest_frame_bytes"] = static_cast<double>(largest);
  state.counters["game_kib"] = static_cast<double>(total + full) / 1024.0;
}
BENCHMARK(BM_ReplayGameFrames)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorpax
