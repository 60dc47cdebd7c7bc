#pragma once
// The operating system side of a run's end: what the platform puts back before
// the program exits or hands over to another program.

namespace vorpax {

class System {
 public:
  virtual ~System() = default;
  // Called once, at the end of the run or right before the hand-over to another
  // program: live, the terminal is put back as it was found; headless, the
  // requested dumps are written.
  virtual void leaveConsole() = 0;
};

}  // namespace vorpax
