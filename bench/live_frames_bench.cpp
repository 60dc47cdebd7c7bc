// The frames of a whole game as the terminal's display receives them, replayed
// through the terminal renderer: bytes a frame and time a game. The game is
// played headless on program time, with a present at most every 1/60 s of it
// as the live pacer asks, and a player who moves and fires five times a second.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <vector>

#ifdef VORPAX_HAVE_NCURSES
#include <ncurses.h>
#include <sys/stat.h>
#endif

#include "console/console.h"
#include "headless/headless_platform.h"
#include "live/live_pacer.h"
#include "pc/cp437.h"
#include "play/game_cycle.h"
#include "play/game_state.h"
#include "terminal/terminal_display.h"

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
    copyScreen(frames.back(), view);
  }
  std::vector<ScreenCopy> frames;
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

const std::vector<ScreenCopy>& recordedGame() {
  static const std::vector<ScreenCopy> frames = [] {
    Keyboard keyboard;
    HeadlessPlatform headless{keyboard};
    RecordingDisplay display;
    QuietSpeaker speaker;
    PlayerPacer pacer(keyboard);
    Console console{Platform{display, speaker, pacer, *headless.files, *headless.system, headless},
                    keyboard};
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
  const std::vector<ScreenCopy>& frames = recordedGame();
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

#ifdef VORPAX_HAVE_NCURSES
// The same frames drawn by ncurses (wide characters, 256-colour xterm, the same
// 100x30 terminal and centring), writing to a file: the bytes it sends.
std::size_t ncursesGameBytes(const std::vector<ScreenCopy>& frames) {
  constexpr int kRows = 30;
  constexpr int kColumns = 100;
  std::setlocale(LC_ALL, "C.UTF-8");
  setenv("LINES", "30", 1);
  setenv("COLUMNS", "100", 1);
  use_env(TRUE);
  FILE* out = std::tmpfile();
  FILE* in = std::fopen("/dev/null", "r");
  SCREEN* screen = newterm("xterm-256color", out, in);
  set_term(screen);
  start_color();
  // PC colour order is blue-green-red, curses' red-green-blue.
  constexpr short kCurses[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
  for (short fg = 0; fg < 16; ++fg) {
    for (short bg = 0; bg < 8; ++bg) {
      init_pair(static_cast<short>(1 + fg * 8 + bg),
                static_cast<short>(kCurses[fg % 8] + (fg >= 8 ? 8 : 0)), kCurses[bg]);
    }
  }
  for (const ScreenCopy& copy : frames) {
    const ScreenView view = viewOf(copy);
    const int top = (kRows - kScreenRows) / 2;
    const int left = (kColumns - view.width) / 2;
    for (int row = 0; row < kScreenRows; ++row) {
      for (int column = 0; column < view.width; ++column) {
        const Cell& cell = view.cells[static_cast<std::size_t>(row * view.width + column)];
        wchar_t glyph[2] = {static_cast<wchar_t>(cp437CodePoint(cell.code)), 0};
        if (cell.code == 0) glyph[0] = L' ';
        const short pair =
            static_cast<short>(1 + (cell.attribute & 0x0F) * 8 + ((cell.attribute >> 4) & 0x07));
        cchar_t ch;
        setcchar(&ch, glyph, A_NORMAL, pair, nullptr);
        mvadd_wch(top + row, left + column, &ch);
      }
    }
    refresh();
  }
  endwin();
  std::fflush(out);
  struct stat info {};
  fstat(fileno(out), &info);
  delscreen(screen);
  std::fclose(out);
  std::fclose(in);
  return static_cast<std::size_t>(info.st_size);
}

// Bytes of the whole game through ncurses, and the renderer's share of them.
void BM_ReplayGameFramesNcurses(benchmark::State& state) {
  const std::vector<ScreenCopy>& frames = recordedGame();
  std::size_t ncursesBytes = 0;
  for (auto _ : state)
    ncursesBytes = ncursesGameBytes(frames);
  RendererState renderer;
  std::size_t ours = 0;
  for (const ScreenCopy& copy : frames) {
    ours += renderFrame(renderer, viewOf(copy), TerminalCaps{false, false}, 30, 100, true).size();
  }
  state.counters["ncurses_kib"] = static_cast<double>(ncursesBytes) / 1024.0;
  state.counters["renderer_kib"] = static_cast<double>(ours) / 1024.0;
  state.counters["renderer_over_ncurses"] =
      static_cast<double>(ours) / static_cast<double>(ncursesBytes);
}
BENCHMARK(BM_ReplayGameFramesNcurses)->Iterations(1)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
}  // namespace vorpax
