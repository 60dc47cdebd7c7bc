// vorpax_soak: thousands of games in one process with random keys, checking
// after every game that the score file is whole and at the end that memory
// stayed flat; prints the figures.
//
//   vorpax_soak [--games N] [--seed S]     (defaults: 10000 games, seed 1)
//
// Exit code 0 when every check held, 1 when one failed, 2 for a faulty command line.

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "support/soak.h"

namespace {

using vorpax::support::HeapUsage;
using vorpax::support::SoakOptions;
using vorpax::support::SoakReport;

// The highest resident set the process has had so far; it never falls, and Linux gives it in
// kilobytes already.
long peakRssKilobytes() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// The second field of statm is the resident set in pages, so it is scaled by the page size: with
// 4096-byte pages, 500 pages give 2000 kB. An unreadable file gives 0.
long currentRssKilobytes() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0;
  long resident = 0;
  statm >> pages >> resident;
  return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// True only when the number takes up the whole text: "12x" stops at the x and is refused, and so
// is an empty text. A number too large for the type comes back as its largest value, which the
// range check for --games refuses.
bool parseCount(const char* text, unsigned long long& value) {
  char* end = nullptr;
  value = std::strtoull(text, &end, 10);
  return *text != '\0' && *end == '\0';
}

std::string heapText(const HeapUsage& heap) {
  return std::to_string(heap.blocks) + " blocks, " + std::to_string(heap.bytes) + " bytes";
}

}  // namespace

int main(int argc, char** argv) {
  SoakOptions options;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    unsigned long long value = 0;
    // An option that is last on the line or has a malformed value fails this test too, and ends in
    // the usage message below.
    if ((arg == "--games" || arg == "--seed") && i + 1 < argc && parseCount(argv[i + 1], value)) {
      if (arg == "--games") {
        // Checked before the cast, so that the count fits an int and at least one game is played.
        if (value < 1 || value > 100'000'000) {
          std::fprintf(stderr, "vorpax_soak: --games takes 1 to 100000000\n");
          return 2;
        }
        options.games = static_cast<int>(value);
      } else {
        options.seed = value;
      }
      // Steps over the value, which would otherwise be read as an option.
      ++i;
      continue;
    }
    std::fprintf(stderr,
                 "vorpax_soak: unknown or incomplete option \"%s\" (usage: vorpax_soak "
                 "[--games N] [--seed S])\n",
                 argv[i]);
    return 2;
  }

  // The resident set at a few points: a leak would show as growth between them.
  const int early = std::max(1, options.games / 100);
  long rssEarly = 0;
  long rssHalf = 0;
  // Runs inside runSoak and writes to the locals above through references. Half-time is rounded
  // up, so 5 games are sampled after game 3 and a single game after game 1.
  options.afterGame = [&](int games) {
    if (games == early) rssEarly = currentRssKilobytes();
    if (games == (options.games + 1) / 2) rssHalf = currentRssKilobytes();
  };

  std::printf("vorpax soak: %d games, seed %llu\n", options.games,
              static_cast<unsigned long long>(options.seed));
  auto start = std::chrono::steady_clock::now();
  SoakReport report = vorpax::support::runSoak(options);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Read before the report is printed, so that the output adds nothing to the figure.
  long rssEnd = currentRssKilobytes();

  std::printf(
      "games to the play-again question: %d (waited for the answer %d, answered by keys "
      "typed during play %d)\n",
      report.games, report.askedPlayAgain, report.answeredAhead);
  std::printf("autopilot games: %d; lost by lives: %d; scores from %g to %g\n",
              report.autopilotGames, report.lostByLives, static_cast<double>(report.worstScore),
              static_cast<double>(report.bestScore));
  std::printf(
      "score files written and checked: %d (%d of them for a score of 0); left untouched "
      "below 0: %d\n",
      report.scoreFilesWritten, report.zeroScores, report.scoreFilesKept);
  std::printf("answers refused with \"Redo from start\": %d; keys pressed: %llu\n",
              report.refusedAnswers, static_cast<unsigned long long>(report.keysPressed));
  std::printf("hand-over without MENU.EXE: %s, exit code %d\n",
              report.handOverReported ? "\"File not found\" and the pause" : "not reached",
              report.exitCode);
  // Program time is counted in timer ticks: dividing by kTimerHz gives seconds, and by 3600 hours.
  std::printf("program time: %.1f h; wall time: %.2f s (%.3f ms a game)\n",
              static_cast<double>(report.programTime) / vorpax::kTimerHz / 3600, seconds,
              report.games > 0 ? seconds * 1000 / report.games : 0.0);
  std::printf(
      "resident set: %ld kB after game %d, %ld kB at half-time, %ld kB at the end; "
      "peak %ld kB\n",
      rssEarly, early, rssHalf, rssEnd, peakRssKilobytes());
  std::printf(
      "live heap at the name question: game 1 %s; peak of the first half %s, of the "
      "second half %s; last game %s\n",
      heapText(report.heapAtFirstGame).c_str(), heapText(report.heapPeakFirstHalf).c_str(),
      heapText(report.heapPeakSecondHalf).c_str(), heapText(report.heapAtLastGame).c_str());
  // Only the live heap decides here; the resident set is printed but not judged. Equal peaks pass,
  // while one block or one byte more in the second half fails. The failure joins those from
  // runSoak, so it must be added before the list is tested for the exit code.
  if (report.heapPeakSecondHalf.blocks > report.heapPeakFirstHalf.blocks ||
      report.heapPeakSecondHalf.bytes > report.heapPeakFirstHalf.bytes) {
    report.failures.push_back("the live heap grew in the second half");
  }
  if (report.failures.empty()) {
    std::printf("every check held\n");
    return 0;
  }
  for (const std::string& failure : report.failures)
    std::printf("FAILED: %s\n", failure.c_str());
  return 1;
}
