#include "window/window_platform.h"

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

}  // namespace
}  // namespace vorpax
