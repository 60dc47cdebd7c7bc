#include <benchmark/benchmark.h>

#include "console/text_screen.h"

namespace vorpax {
namespace {

// A 40-character row printed with a line end, as every line of play is; from
// row 24 so that each print also scrolls the region.
void BM_PrintTextNewLine(benchmark::State& state) {
  TextScreen screen;
  setWidth(screen, 40);
  const Text text(40, 'X');
  locate(screen, 24, 1);
  for (auto _ : state) {
    printText(screen, text, PrintEnd::NewLine);
    benchmark::DoNotOptimize(screen.cells.data());
  }
}
BENCHMARK(BM_PrintTextNewLine);

// The same without the scroll: the print position moves down rows 1 to 23.
void BM_PrintTextNewLineNoScroll(benchmark::State& state) {
  TextScreen screen;
  setWidth(screen, 40);
  const Text text(40, 'X');
  for (auto _ : state) {
    if (screen.cursorRow == 23) locate(screen, 1, 1);
    printText(screen, text, PrintEnd::NewLine);
    benchmark::DoNotOptimize(screen.cells.data());
  }
}
BENCHMARK(BM_PrintTextNewLineNoScroll);

void BM_PrintNumber(benchmark::State& state) {
  TextScreen screen;
  setWidth(screen, 40);
  for (auto _ : state) {
    locate(screen, 2, 1);
    printNumber(screen, 148.8f, PrintEnd::NewLine);
    benchmark::DoNotOptimize(screen.cells.data());
  }
}
BENCHMARK(BM_PrintNumber);

// Typical read-outs, then the two ends of the range, which need the most digits.
constexpr Single kNumbers[] = {148.0f, -1350.0f, 148.8f, 12345678.0f, 1e-40f, 3.4028234e38f};

void BM_FormatNumber(benchmark::State& state) {
  const Single value = kNumbers[state.range(0)];
  for (auto _ : state) {
    benchmark::DoNotOptimize(formatNumber(value));
  }
  state.SetLabel(formatNumber(value));
}
BENCHMARK(BM_FormatNumber)->DenseRange(0, 5);

void BM_ClearScreen(benchmark::State& state) {
  TextScreen screen;
  setWidth(screen, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    clearScreen(screen);
    benchmark::DoNotOptimize(screen.cells.data());
  }
}
BENCHMARK(BM_ClearScreen)->Arg(40)->Arg(80);

}  // namespace
}  // namespace vorpax
