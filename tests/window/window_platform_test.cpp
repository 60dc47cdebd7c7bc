#include "window/window_platform.h"

#include <SDL.h>

#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "console/keyboard.h"
#include "picture/font_file.h"
#include "support/environment_variable.h"

namespace vorpax {
namespace {

using support::EnvironmentVariable;

TEST(WindowPlatform, WithoutTheFontItStopsBeforeOpeningAndNamesThePackage) {
  EnvironmentVariable video("SDL_VIDEODRIVER", "dummy");
  Keyboard keyboard;
  OpenFailure failure;
  EXPECT_FALSE(WindowPlatform::open(keyboard, "/no/such/Uni2-VGA8.psf.gz", failure));
  EXPECT_EQ(failure.exitCode, 1);
  EXPECT_NE(failure.message.find("console-setup-linux"), std::string::npos) << failure.message;
  EXPECT_EQ(failure.message.find('\n'), std::string::npos) << failure.message;
}

TEST(WindowPlatform, WithoutADisplayItExitsWithTheNoDisplayCode) {
  EnvironmentVariable video("SDL_VIDEODRIVER", nullptr);
  EnvironmentVariable display("DISPLAY", nullptr);
  EnvironmentVariable wayland("WAYLAND_DISPLAY", nullptr);
  Keyboard keyboard;
  OpenFailure failure;
  EXPECT_FALSE(WindowPlatform::open(keyboard, kConsoleFontPath, failure));
  EXPECT_EQ(failure.exitCode, kExitNoDisplay);
  EXPECT_EQ(kExitNoDisplay, 69);
}

// A stop wakes the program's thread out of its wait for a key at once: the
// pacer's idle throws RunStopped with the code.
TEST(WindowPlatform, AStopEndsTheProgramsWaitForAKey) {
  EnvironmentVariable video("SDL_VIDEODRIVER", "dummy");
  EnvironmentVariable audio("SDL_AUDIODRIVER", "dummy");
  Keyboard keyboard;
  OpenFailure failure;
  std::unique_ptr<WindowPlatform> window =
      WindowPlatform::open(keyboard, kConsoleFontPath, failure);
  ASSERT_TRUE(window) << failure.message;
  int code = -1;
  std::atomic<pid_t> tid{0};
  std::thread program([&] {
    tid.store(static_cast<pid_t>(::syscall(SYS_gettid)));
    try {
      window->platform().pacer.idle(0, IdleKind::WaitKey);
    } catch (const RunStopped& stopped) {
      code = stopped.exitCode;
    }
  });
  // Once the thread sleeps, it sleeps in the wait for a key.
  while (tid.load() == 0)
    std::this_thread::yield();
  const std::string stat = "/proc/self/task/" + std::to_string(tid.load()) + "/stat";
  for (;;) {
    std::ifstream in(stat);
    std::string line;
    std::getline(in, line);
    const std::size_t paren = line.rfind(')');
    if (paren != std::string::npos && paren + 2 < line.size() && line[paren + 2] == 'S') break;
    std::this_thread::yield();
  }
  window->runStop().request(exitCodeOfSignal(2));
  program.join();
  EXPECT_EQ(code, 130);
}

// Whether the thread sleeps now (its state in /proc is S).
bool sleeping(pid_t tid) {
  const std::string stat = "/proc/self/task/" + std::to_string(tid) + "/stat";
  std::ifstream in(stat);
  std::string line;
  std::getline(in, line);
  const std::size_t paren = line.rfind(')');
  return paren != std::string::npos && paren + 2 < line.size() && line[paren + 2] == 'S';
}

SDL_Event pauseKey() {
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  event.key.type = SDL_KEYDOWN;
  event.key.state = SDL_PRESSED;
  event.key.keysym.scancode = SDL_SCANCODE_PAUSE;
  return event;
}

// The program on a thread of its own, calling the pacer twice: a stop is taken
// at the call after the one it came in.
class PacedProgram {
 public:
  explicit PacedProgram(Pacer& pacer)
      : thread_([this, &pacer] {
          tid_.store(static_cast<pid_t>(::syscall(SYS_gettid)));
          try {
            pacer.reachTime(1);
            pacer.reachTime(2);
          } catch (const RunStopped& stopped) {
            code_ = stopped.exitCode;
          }
          done_.store(true);
        }) {}
  ~PacedProgram() { join(); }
  PacedProgram(const PacedProgram&) = delete;
  PacedProgram& operator=(const PacedProgram&) = delete;
  // Once the thread sleeps for a while and has not returned, it is held.
  bool heldForAWhile() {
    while (tid_.load() == 0)
      std::this_thread::yield();
    for (int i = 0; i < 20; ++i) {
      while (!sleeping(tid_.load()) && !done_.load())
        std::this_thread::yield();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return !done_.load();
  }
  int join() {
    if (thread_.joinable()) thread_.join();
    return code_;
  }

 private:
  std::atomic<pid_t> tid_{0};
  std::atomic<bool> done_{false};
  int code_ = -1;
  std::thread thread_;
};

class HeldWindowPlatform : public ::testing::Test {
 protected:
  void SetUp() override {
    platform = WindowPlatform::open(keyboard, kConsoleFontPath, failure);
    ASSERT_TRUE(platform) << failure.message;
  }
  void press(const SDL_Event& event) {
    SDL_Event copy = event;
    ASSERT_EQ(SDL_PushEvent(&copy), 1);
    platform->window().step(std::chrono::milliseconds(0));
  }

  EnvironmentVariable video{"SDL_VIDEODRIVER", "dummy"};
  EnvironmentVariable audio{"SDL_AUDIODRIVER", "dummy"};
  Keyboard keyboard;
  OpenFailure failure;
  std::unique_ptr<WindowPlatform> platform;
};

// Paused, the program stops at its next pace until the key that goes on,
// which waits in no inbox for it.
TEST_F(HeldWindowPlatform, PauseHoldsTheProgramAtItsNextPace) {
  press(pauseKey());
  EXPECT_TRUE(platform->held());
  PacedProgram program(platform->platform().pacer);
  EXPECT_TRUE(program.heldForAWhile()) << "the program went on while paused";
  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  key.key.type = SDL_KEYDOWN;
  key.key.keysym.scancode = SDL_SCANCODE_F1;
  press(key);
  EXPECT_FALSE(platform->held());
  EXPECT_EQ(program.join(), -1);
  EXPECT_TRUE(platform->keyInbox().take().empty());
}

// A stop (the window closed, a signal) lets a held program go, to stop; a
// pause after it holds nothing.
TEST_F(HeldWindowPlatform, AStopLetsAHeldProgramGoToStop) {
  press(pauseKey());
  PacedProgram program(platform->platform().pacer);
  EXPECT_TRUE(program.heldForAWhile());
  platform->runStop().request(exitCodeOfSignal(15));
  EXPECT_EQ(program.join(), 143);
  EXPECT_FALSE(platform->held());
  press(pauseKey());
  press(pauseKey());
  press(pauseKey());
  EXPECT_FALSE(platform->held());
}

}  // namespace
}  // namespace vorpax
