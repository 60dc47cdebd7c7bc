#pragma once
// A soak of the whole program in one process, on the headless stand-ins: the
// opening screens once, then game after game with random names, random previous
// scores and random presses during play (F1, the cursor keys, letters, long
// holds, "Y" and Enter typed ahead), each game answered "Y" but the last, which
// is answered otherwise with no MENU.EXE present: the hand-over then fails with
// "File not found" and the run ends with exit code 255 after a key.
//
// Checked on the way: every game reaches the play-again question; after every
// game the score file holds exactly that game's table (ten lines, CR LF, the
// score reading back) when the score ranks, and is left untouched, same bytes
// and same file, when it does not; no temporary file is left behind; the live
// heap at the start of each game does not grow.
//
// The run takes place in a fresh temporary directory, made the current
// directory for the while.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "console/random.h"
#include "platform/program_clock.h"
#include "support/heap_usage.h"

namespace vorpax::support {

struct SoakOptions {
  int games = 10000;
  std::uint64_t seed = 1;
  // Called after each game's closing screen with the number of games played so far.
  std::function<void(int games)> afterGame;
};

struct SoakReport {
  int games = 0;              // games that reached the play-again question
  int askedPlayAgain = 0;     // ... of which the question waited for its answer
  int answeredAhead = 0;      // ... of which "Y" and Enter typed during play answered it
  int autopilotGames = 0;     // games steered by the autopilot, which score more often
  int lostByLives = 0;        // games that ended before the fuel ran out
  int scoreFilesWritten = 0;  // ranking games: the file was checked line by line
  int zeroScores = 0;         // ... of which scored 0: the player's line comes last
  int scoreFilesKept = 0;     // games below 0: the file was checked to be untouched
  int refusedAnswers = 0;     // answers refused with "Redo from start", as planned
  Single bestScore = 0;
  Single worstScore = 0;
  std::uint64_t keysPressed = 0;
  bool handOverReported = false;  // "File not found" and the pause, after the last game
  int exitCode = -1;
  ProgramTicks programTime = 0;
  // The live heap at the name question of each game, when the reset has
  // released everything of the game before. Things made once a run (the table of
  // open files at the first ranking game, for one) may add to it early on; a
  // second half that reaches higher than the first means growth.
  HeapUsage heapAtFirstGame;
  HeapUsage heapPeakFirstHalf;
  HeapUsage heapPeakSecondHalf;
  HeapUsage heapAtLastGame;
  std::vector<std::string> failures;  // the first few, in the order met
};

SoakReport runSoak(const SoakOptions& options);

// Whether the score file's bytes are the table of one game on an empty table:
// the player's line first for a score above 0, last for a score of 0, the other
// nine ", 0 " with CR LF. Returns what is wrong, or "" when nothing is.
std::string scoreFileProblem(const std::string& bytes, const std::string& name, Single score);

}  // namespace vorpax::support
