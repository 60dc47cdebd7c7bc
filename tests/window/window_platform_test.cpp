#include "window/window_platform.h"

#include <SDL.h>

#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "console/keyboard.h"
#include "picture/font_file.h"
#include "support/environment_variable.h"
#include "support/shell.h"
#include "support/xvfb.h"

namespace vorpax {
namespace {

using support::EnvironmentVariable;
using namespace std::chrono_literals;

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

// Whether the thread sleeps now (its state in /proc is S).
bool sleeping(pid_t tid) {
  const std::string stat = "/proc/self/task/" + std::to_string(tid) + "/stat";
  std::ifstream in(stat);
  std::string line;
  std::getline(in, line);
  const std::size_t paren = line.rfind(')');
  return paren != std::string::npos && paren + 2 < line.size() && line[paren + 2] == 'S';
}

pid_t thisThread() {
  return static_cast<pid_t>(::syscall(SYS_gettid));
}

// The exit code of a wait that nothing ended: the test's own stop.
constexpr int kGaveUp = 99;

// Does `act` on a thread of its own once the test's thread sleeps (in a wait
// of the program's, on the window's thread). Should the test's thread not be
// done 20 s later, a stop ends its wait, so that a wait that nothing ends
// fails the test instead of hanging it.
class WhenAsleep {
 public:
  WhenAsleep(RunStop& stop, std::function<void()> act)
      : waiter_(thisThread()), thread_([this, &stop, act = std::move(act)] {
          while (!sleeping(waiter_))
            std::this_thread::yield();
          acted_.store(true);
          act();
          std::unique_lock lock(mutex_);
          if (!doneChanged_.wait_for(lock, 20s, [this] { return done_; })) stop.request(kGaveUp);
        }) {}
  ~WhenAsleep() { finish(); }
  WhenAsleep(const WhenAsleep&) = delete;
  WhenAsleep& operator=(const WhenAsleep&) = delete;
  // The test's thread is done waiting.
  void finish() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    doneChanged_.notify_all();
    if (thread_.joinable()) thread_.join();
  }
  bool acted() const { return acted_.load(); }

 private:
  pid_t waiter_;
  std::atomic<bool> acted_{false};
  std::mutex mutex_;
  std::condition_variable doneChanged_;
  bool done_ = false;  // guarded by mutex_
  std::thread thread_;
};

struct TakenKey {
  ProgramTicks at = 0;
  KeyEvent key;
  friend bool operator==(const TakenKey&, const TakenKey&) = default;
};

// The window game's platform on an X server of the test's own, its keys
// typed with xdotool as a player's come, the program on the test's thread as
// the game runs it.
class XWindowPlatform : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start (./test installs xvfb)";
    display.emplace("DISPLAY", server.display().c_str());
    platform = WindowPlatform::open(keyboard, kConsoleFontPath, failure,
                                    [this](ProgramTicks at, const KeyEvent& key) {
                                      taken.push_back(TakenKey{at, key});
                                    });
    ASSERT_TRUE(platform) << failure.message;
    windowId = x("timeout 20 xdotool search --sync --name '^vorpax$' | head -1");
    while (!windowId.empty() && (windowId.back() == '\n' || windowId.back() == ' '))
      windowId.pop_back();
    ASSERT_FALSE(windowId.empty()) << "no window named vorpax";
  }
  void TearDown() override { platform.reset(); }

  std::string x(const std::string& command) {
    return support::runShell("DISPLAY=" + server.display() + " " + command);
  }
  void type(const std::string& key) { x("xdotool key --window " + windowId + " " + key); }
  // Types Pause and turns the window's loop until it holds the program: true once held.
  bool pause() {
    type("Pause");
    for (int turn = 0; turn < 400 && !platform->held(); ++turn)
      platform->window().step(50ms);
    return platform->held();
  }

  support::Xvfb server;
  EnvironmentVariable wayland{"WAYLAND_DISPLAY", nullptr};
  EnvironmentVariable video{"SDL_VIDEODRIVER", nullptr};
  EnvironmentVariable audio{"SDL_AUDIODRIVER", "dummy"};
  std::optional<EnvironmentVariable> display;
  Keyboard keyboard;
  OpenFailure failure;
  std::vector<TakenKey> taken;  // the keys the pacer handed over, with their program times
  std::unique_ptr<WindowPlatform> platform;
  std::string windowId;
};

// The program runs on the window's own thread, and its present draws the
// view there and then: no other thread, no turn of the loop, and the window
// on the X server holds the renderer's every pixel.
TEST_F(XWindowPlatform, TheProgramRunsOnTheWindowsThreadWhereAPresentDrawsAtOnce) {
  std::string error;
  const std::optional<CodePageFont> font = loadCodePageFont(kConsoleFontPath, error);
  ASSERT_TRUE(font) << error;
  std::vector<Cell> cells(kScreenRows * 40, Cell{' ', 0x1F});
  cells[40 * 3 + 5] = Cell{'W', 0x4E};
  ScreenView view;
  view.width = 40;
  view.cells = cells;
  view.border = 3;
  pid_t ranOn = 0;
  bool throughXlib = false;
  Picture shown;
  const int code = platform->runProgram([&] {
    ranOn = thisThread();
    platform->platform().display.present(view);
    shown = platform->window().surfacePixels();
    throughXlib = platform->window().drawsThroughXlib();
    return 7;
  });
  EXPECT_EQ(code, 7);
  EXPECT_EQ(ranOn, thisThread());
  EXPECT_TRUE(throughXlib) << "the window's visual did not take the picture's pixels";
  ASSERT_GT(shown.width, 0);
  EXPECT_TRUE(shown.pixels ==
              renderScreen(view, *font, FramePhases{}, shown.width, shown.height).pixels);
  EXPECT_EQ(platform->window().surfacePixels().width, 0) << "the window stayed open";
}

// Paced by its changes, a program far ahead of real time waits at its
// deadline, turning the window's loop: a key typed meanwhile ends the wait
// and is taken at that deadline.
TEST_F(XWindowPlatform, AKeyTypedDuringAWaitReachesTheProgramAtThatDeadline) {
  platform->livePacer().paceByChanges();
  const ProgramTicks deadline = ticksOfDuration(5s);
  WhenAsleep typist(platform->runStop(), [this] { type("F1"); });
  platform->platform().pacer.reachTime(deadline);
  typist.finish();
  EXPECT_EQ(taken, (std::vector<TakenKey>{TakenKey{deadline, functionKey(59)}}));
  EXPECT_FALSE(keyQueueEmpty(keyboard));
}

// A stop from another thread (a signal's) wakes the window's thread out of
// the program's wait for a key at once: the pacer's idle throws RunStopped
// with the code.
TEST_F(XWindowPlatform, AStopFromAnotherThreadEndsTheProgramsWaitForAKey) {
  int code = -1;
  {
    WhenAsleep signal(platform->runStop(),
                      [this] { platform->runStop().request(exitCodeOfSignal(2)); });
    try {
      platform->platform().pacer.idle(0, IdleKind::WaitKey);
    } catch (const RunStopped& stopped) {
      code = stopped.exitCode;
    }
  }
  EXPECT_EQ(code, 130);
}

// Paused, the program stops at its next pace, the window's loop turning in
// the hold, until the key that goes on, which the program never gets.
TEST_F(XWindowPlatform, PauseHoldsTheProgramAtItsNextPaceUntilTheKeyThatEndsIt) {
  ASSERT_TRUE(pause());
  int code = -1;
  WhenAsleep player(platform->runStop(), [this] { type("F1"); });
  try {
    platform->platform().pacer.reachTime(1);
  } catch (const RunStopped& stopped) {
    code = stopped.exitCode;
  }
  player.finish();
  EXPECT_EQ(code, -1);
  EXPECT_FALSE(platform->runStop().requested()) << "the hold was not ended by the key";
  EXPECT_TRUE(player.acted()) << "the program went on while paused";
  EXPECT_FALSE(platform->held());
  EXPECT_TRUE(taken.empty());
  EXPECT_TRUE(platform->keyInbox().take().empty());
  EXPECT_TRUE(keyQueueEmpty(keyboard));
}

// A stop (a signal) lets a held program go, to stop; a pause after it holds
// nothing.
TEST_F(XWindowPlatform, AStopLetsAHeldProgramGoToStop) {
  ASSERT_TRUE(pause());
  int code = -1;
  {
    WhenAsleep signal(platform->runStop(),
                      [this] { platform->runStop().request(exitCodeOfSignal(15)); });
    try {
      platform->platform().pacer.reachTime(1);
      platform->platform().pacer.reachTime(2);
    } catch (const RunStopped& stopped) {
      code = stopped.exitCode;
    }
  }
  EXPECT_EQ(code, 143);
  EXPECT_FALSE(platform->held());
  type("Pause");
  for (int turn = 0; turn < 10; ++turn)
    platform->window().step(20ms);
  EXPECT_FALSE(platform->held());
}

}  // namespace
}  // namespace vorpax
