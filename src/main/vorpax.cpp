// The live game: played in this terminal, with sound where there is an audio
// device. It reads no configuration; its only options, at the front of the
// command line, record the run or replay a recording:
//
//   vorpax [--record FILE | --replay FILE]

#include "launch/live_run.h"
#include "terminal/terminal_platform.h"

int main(int argc, char** argv) {
  return vorpax::runLiveProgram(argc, argv, "vorpax", vorpax::openTerminalFrontend);
}
