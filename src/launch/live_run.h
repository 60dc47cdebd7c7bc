#pragma once
// A native live program's whole run: its options taken off the front of the
// command line (--record FILE, --replay FILE), the recording made ready or
// read, the frontend opened, and the program run on it to its end, on the
// player's keys or on a recording's.

#include <string>

#include "live/live_frontend.h"

namespace vorpax {

// The exit code of the run: the program's, or the options', the recording's
// or the frontend's when they stop it before it starts (one line on standard
// error then). `program` names the program in its messages.
int runLiveProgram(int argc, char** argv, const std::string& program, const OpenLiveFrontend& open);

}  // namespace vorpax
