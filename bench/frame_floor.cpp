// The least a terminal game can do for a changed frame: sleep until the
// frame's time and write a few bytes to its terminal. Run in the bench's tmux
// at the game's rate of changed frames (argument: frames a second), until it
// is killed; what it costs there is the floor the game's cost is set beside.

#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

int main(int argc, char** argv) {
  const double rate = argc > 1 ? std::atof(argv[1]) : 60.0;
  if (rate <= 0) return 2;
  const auto period = static_cast<std::int64_t>(1e9 / rate);
  timespec next{};
  clock_gettime(CLOCK_MONOTONIC, &next);
  for (;;) {
    next.tv_nsec += period;
    while (next.tv_nsec >= 1'000'000'000) {
      next.tv_nsec -= 1'000'000'000;
      ++next.tv_sec;
    }
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
    // A cell moved: the cursor one to the right and a character, as a drone's step is.
    if (write(STDOUT_FILENO, "\x1b[C-", 4) < 0) return 1;
  }
}
