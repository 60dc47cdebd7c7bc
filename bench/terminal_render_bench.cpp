// Terminal frames: a full redraw, a typical frame of play and a new screen of
// text, in time and bytes.
// Argument 1 is true colour, 0 the 16 ANSI colours.

#include <benchmark/benchmark.h>

#include <vector>

#include "terminal/terminal_render.h"

namespace vorpax {
namespace {

constexpr int kTerminalRows = 30;
constexpr int kTerminalColumns = 100;

// A screen of play: a blue double-line frame around black, the fighter at
// column 2 and `drones` yellow squares starting at `droneColumn`.
std::vector<Cell> playScreen(int droneColumn, int drones) {
  std::vector<Cell> cells(kScreenRows * 40, Cell{' ', 0x07});
  auto at = [&](int row, int column) -> Cell& { return cells[(row - 1) * 40 + (column - 1)]; };
  for (int c = 1; c <= 40; ++c)
    at(1, c) = at(24, c) = Cell{0xCD, 0x01};
  for (int r = 1; r <= 24; ++r)
    at(r, 1) = at(r, 40) = Cell{0xBA, 0x01};
  at(1, 1) = Cell{0xC9, 0x01};
  at(1, 40) = Cell{0xBB, 0x01};
  at(24, 1) = Cell{0xC8, 0x01};
  at(24, 40) = Cell{0xBC, 0x01};
  at(12, 2) = Cell{27, 0x0F};
  for (int d = 0; d < drones; ++d)
    at(4 + 3 * d, droneColumn + 2 * d) = Cell{0xFE, 0x0E};
  return cells;
}

ScreenView viewOf(const std::vector<Cell>& cells, int width) {
  return ScreenView{width, cells, 1, 1, false, CursorShape::Normal, 0};
}

// Every cell drawn again, as after a resize.
void fullRedraw(benchmark::State& state, const std::vector<Cell>& cells, int width) {
  const TerminalCaps caps{state.range(0) != 0, true};
  RendererState renderer;
  std::size_t bytes = 0;
  for (auto _ : state) {
    forceFullRedraw(renderer);
    std::string frame =
        renderFrame(renderer, viewOf(cells, width), caps, kTerminalRows, kTerminalColumns, true);
    bytes = frame.size();
    benchmark::DoNotOptimize(frame);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}

// The play screen at 40 columns.
void BM_FullRedrawPlay40(benchmark::State& state) {
  fullRedraw(state, playScreen(20, 6), 40);
}
BENCHMARK(BM_FullRedrawPlay40)->Arg(1)->Arg(0);

// A page of text at 80 columns: every code in turn (mostly 3-byte glyphs), one colour.
void BM_FullRedrawAllCodes80(benchmark::State& state) {
  std::vector<Cell> cells(kScreenRows * 80);
  for (std::size_t i = 0; i < cells.size(); ++i) {
    cells[i] = Cell{static_cast<std::uint8_t>(i), 0x07};
  }
  fullRedraw(state, cells, 80);
}
BENCHMARK(BM_FullRedrawAllCodes80)->Arg(1)->Arg(0);

// Six drones step one column: twelve changed cells a frame, as in play.
void BM_GameFrame(benchmark::State& state) {
  const TerminalCaps caps{state.range(0) != 0, true};
  const std::vector<Cell> screens[2] = {playScreen(20, 6), playScreen(19, 6)};
  RendererState renderer;
  renderFrame(renderer, viewOf(screens[0], 40), caps, kTerminalRows, kTerminalColumns, true);
  std::size_t bytes = 0;
  int frame = 0;
  for (auto _ : state) {
    ++frame;
    std::string out = renderFrame(renderer, viewOf(screens[frame & 1], 40), caps, kTerminalRows,
                                  kTerminalColumns, true);
    bytes = out.size();
    benchmark::DoNotOptimize(out);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_GameFrame)->Arg(1)->Arg(0);

// The closing table's text over the field in play, as the game clears the
// screen and writes it: words with blanks between them, each blank a run of
// its own beside a glyph.
std::vector<Cell> closingScreen() {
  std::vector<Cell> cells(kScreenRows * 40, Cell{' ', 0x07});
  auto write = [&](int row, const char* text) {
    for (int column = 0; text[column] != '\0'; ++column)
      cells[(row - 1) * 40 + column] = Cell{static_cast<std::uint8_t>(text[column]), 0x07};
  };
  write(2, " HIGH SCORES....");
  write(3, "_______________________________________");
  write(5, "ACE            5300");
  for (int row = 6; row <= 14; ++row)
    write(row, "               0");
  write(17, "YOUR SCORE, ACE, WAS 5300");
  write(22, "PLAY AGAIN (Y OR N)?");
  return cells;
}

void BM_ClosingScreenOverPlay(benchmark::State& state) {
  const TerminalCaps caps{state.range(0) != 0, true};
  const std::vector<Cell> play = playScreen(20, 6);
  const std::vector<Cell> closing = closingScreen();
  std::size_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    RendererState renderer;
    renderFrame(renderer, viewOf(play, 40), caps, kTerminalRows, kTerminalColumns, true);
    state.ResumeTiming();
    std::string out =
        renderFrame(renderer, viewOf(closing, 40), caps, kTerminalRows, kTerminalColumns, true);
    bytes = out.size();
    benchmark::DoNotOptimize(out);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ClosingScreenOverPlay)->Arg(1)->Arg(0);

void BM_UnchangedFrame(benchmark::State& state) {
  const TerminalCaps caps{state.range(0) != 0, true};
  const std::vector<Cell> cells = playScreen(20, 6);
  RendererState renderer;
  renderFrame(renderer, viewOf(cells, 40), caps, kTerminalRows, kTerminalColumns, true);
  for (auto _ : state) {
    std::string out =
        renderFrame(renderer, viewOf(cells, 40), caps, kTerminalRows, kTerminalColumns, true);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_UnchangedFrame)->Arg(1);

}  // namespace
}  // namespace vorpax
