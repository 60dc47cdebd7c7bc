#pragma once
// The operating system side of the run: the start of another program in this
// one's place, and the report of what goes wrong after the console is left;
// and the frontend's side, what it puts back when the program leaves the console.

#include <string>
#include <string_view>
#include <vector>

namespace vorpax {

// Why the start of another program did not happen.
enum class StartFailure {
  None,               // a stand-in took the start: the run is over
  NoMemoryToPrepare,  // too short of memory even to prepare the start
  NoMemory,           // the system had no room for the program or its arguments
  BadEnvironment,     // the environment could not be passed on
  BadFormat,          // not a program the system loads
};

// Raised by a frontend, from any call the console makes of it, when the run
// must end at once: the player closed the window, a script ran out of keys.
// runToEnd lets the console go as it is (no report, no pause, nothing put back
// on the screen, files being written keep their old contents), calls the
// frontend's leaveConsole and returns the exit code.
struct RunStopped {
  int exitCode = 0;
};

class Frontend {
 public:
  virtual ~Frontend() = default;
  // Called once, at the end of the run or right before the hand-over to another
  // program: live, the terminal is put back as it was found; headless, the
  // requested dumps are written.
  virtual void leaveConsole() = 0;
};

class System {
 public:
  virtual ~System() = default;
  // Starts the program at the path in this one's place, with the given command
  // line (the program's name first) and this program's environment. Returns only
  // when that did not happen.
  virtual StartFailure startProgram(const std::string& path,
                                    const std::vector<std::string>& args) = 0;
  // Tells the user what went wrong once the console is gone (a failed start).
  virtual void reportError(std::string_view text) = 0;
};

}  // namespace vorpax
