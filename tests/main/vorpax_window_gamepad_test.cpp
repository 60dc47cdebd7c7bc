// The window game played with a gamepad only: SDL's virtual joystick plugged
// in once the window is open, the game in this process (a virtual joystick
// lives in the process that made it) on an Xvfb server of the test's own. The
// screens the program presents are watched on their way to the window.

#include <SDL.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "launch/live_run.h"
#include "pc/screen_copy.h"
#include "picture/font_file.h"
#include "support/environment_variable.h"
#include "support/scratch_directory.h"
#include "support/temporary_directory.h"
#include "support/xvfb.h"
#include "window/window_platform.h"

// Under LeakSanitizer (the sanitize preset): libdbus, which SDL's video opens on
// an X server, keeps a buffer of its own until a dbus_shutdown that no library
// calls, as vorpax-window's main says. Elsewhere this function is never called.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\n";
}

namespace vorpax {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using support::EnvironmentVariable;

// The screens the program presents, kept as text, passed on to the window.
class WatchedDisplay final : public Display {
 public:
  void watch(Display& display) { display_ = &display; }
  void present(const ScreenView& view) override {
    {
      std::lock_guard lock(mutex_);
      copyScreen(copy_, view);
    }
    display_->present(view);
  }
  // The row (1 to 25) of the fighter, the arrow in column 2; 0 when none shows.
  int fighterRow() {
    std::lock_guard lock(mutex_);
    for (int row = 0; row < kScreenRows; ++row)
      if (copy_.cells[static_cast<std::size_t>(row * copy_.width + 1)].code == 27) return row + 1;
    return 0;
  }
  // The fighter's row once it has stayed there for a third of a second (0
  // when it has not after 5 s).
  int settledFighterRow() {
    int row = fighterRow();
    for (int still = 0, turn = 0; still < 15; ++turn) {
      if (turn == 250) return 0;
      std::this_thread::sleep_for(20ms);
      const int now = fighterRow();
      still = now == row && now != 0 ? still + 1 : 0;
      row = now;
    }
    return row;
  }
  std::string text() {
    std::lock_guard lock(mutex_);
    std::string text;
    for (int row = 0; row < kScreenRows; ++row) {
      for (int column = 0; column < copy_.width; ++column) {
        const std::uint8_t code =
            copy_.cells[static_cast<std::size_t>(row * copy_.width + column)].code;
        text += code >= 32 && code < 127 ? static_cast<char>(code) : '#';
      }
      text += '\n';
    }
    return text;
  }

 private:
  Display* display_ = nullptr;
  std::mutex mutex_;
  ScreenCopy copy_;
};

// The window game's frontend with its display watched.
class WatchedWindow final : public LiveFrontend {
 public:
  WatchedWindow(std::unique_ptr<WindowPlatform> window, WatchedDisplay& display)
      : window_(std::move(window)), display_(display) {
    display_.watch(window_->window());
  }
  Platform platform() override {
    const Platform inner = window_->platform();
    return Platform{display_, inner.speaker, inner.pacer, inner.files, inner.system, *this};
  }
  KeyInbox& keyInbox() override { return window_->keyInbox(); }
  RunStop& runStop() override { return window_->runStop(); }
  LivePacer& livePacer() override { return window_->livePacer(); }
  bool audible() const override { return window_->audible(); }
  int runProgram(const std::function<int()>& program) override {
    return window_->runProgram(program);
  }
  void leaveConsole() override { window_->leaveConsole(); }

 private:
  std::unique_ptr<WindowPlatform> window_;
  WatchedDisplay& display_;
};

// The player with the pad, on a thread of its own: plugs it in once the
// window is open (and SDL's game controllers with it), plays, and pulls it
// out before closing the window.
class PadPlayer {
 public:
  PadPlayer(WatchedDisplay& display, std::atomic<bool>& opened)
      : display_(display), opened_(opened) {}

  // Waits until the program shows the text; false after the timeout.
  bool waitFor(const std::string& text, std::chrono::seconds timeout = 20s) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      last_ = display_.text();
      if (last_.find(text) != std::string::npos) return true;
      if (std::chrono::steady_clock::now() >= end) return false;
      std::this_thread::sleep_for(20ms);
    }
  }
  const std::string& lastScreen() const { return last_; }

  bool plugIn() {
    while (!opened_.load())
      std::this_thread::sleep_for(10ms);
    index_ = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                       SDL_CONTROLLER_BUTTON_MAX, 0);
    if (index_ < 0) return false;
    pad_ = SDL_JoystickOpen(index_);
    if (pad_ == nullptr) return false;
    // Until the window has found the pad (at its next look for new ones), a
    // button pressed goes nowhere.
    const SDL_JoystickID id = SDL_JoystickInstanceID(pad_);
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (SDL_GameControllerFromInstanceID(id) == nullptr) {
      if (std::chrono::steady_clock::now() >= end) return false;
      std::this_thread::sleep_for(10ms);
    }
    return true;
  }
  void pullOut() {
    if (pad_ != nullptr) SDL_JoystickClose(pad_);
    if (index_ >= 0) SDL_JoystickDetachVirtual(index_);
    pad_ = nullptr;
    index_ = -1;
  }
  // A press and a release, each long enough for the window's poll of the
  // pads (every 16 ms) on a busy machine.
  void tap(SDL_GameControllerButton button) {
    SDL_JoystickSetVirtualButton(pad_, button, 1);
    std::this_thread::sleep_for(150ms);
    SDL_JoystickSetVirtualButton(pad_, button, 0);
    std::this_thread::sleep_for(150ms);
  }
  void hold(SDL_GameControllerButton button, std::chrono::milliseconds time) {
    SDL_JoystickSetVirtualButton(pad_, button, 1);
    std::this_thread::sleep_for(time);
    SDL_JoystickSetVirtualButton(pad_, button, 0);
  }
  void stick(int value) { SDL_JoystickSetVirtualAxis(pad_, SDL_CONTROLLER_AXIS_LEFTY, value); }
  // The right trigger, pulled and let go.
  void trigger() {
    SDL_JoystickSetVirtualAxis(pad_, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    std::this_thread::sleep_for(150ms);
    SDL_JoystickSetVirtualAxis(pad_, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0);
  }
  // The player pulls the pad out and closes the window.
  void closeWindow() {
    pullOut();
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
  }

 private:
  WatchedDisplay& display_;
  std::atomic<bool>& opened_;
  int index_ = -1;
  SDL_Joystick* pad_ = nullptr;
  std::string last_;
};

// From the credits to the closing screen with nothing but the pad: any
// button goes on at the credits and the banner, Start answers the questions
// (no instructions, no name, the last score 0), the D-pad and the stick steer,
// A and the right trigger fire.
TEST(WindowGamepad, AVirtualPadPlaysAGameFromTheBannerToTheClosingScreen) {
  support::Xvfb server;
  ASSERT_FALSE(server.display().empty()) << "Xvfb did not start (./test installs xvfb)";
  support::ScratchDirectory directory;
  support::TemporaryDirectory config("vorpax-gamepad-config");
  EnvironmentVariable display("DISPLAY", server.display().c_str());
  EnvironmentVariable wayland("WAYLAND_DISPLAY", nullptr);
  EnvironmentVariable driver("SDL_VIDEODRIVER", nullptr);
  EnvironmentVariable audio("SDL_AUDIODRIVER", "dummy");
  EnvironmentVariable settings("XDG_CONFIG_HOME", config.path().c_str());

  WatchedDisplay watched;
  std::atomic<bool> opened{false};
  PadPlayer player(watched, opened);
  std::atomic<bool> reachedTheEnd{false};
  std::string failure;
  std::thread playing([&] {
    const auto fail = [&](const std::string& why) {
      failure = why + "\n" + player.lastScreen();
      player.closeWindow();
    };
    if (!player.plugIn()) return fail(std::string("no virtual pad: ") + SDL_GetError());
    if (!player.waitFor("PRESS ANY KEY TO CONTINUE")) return fail("no credits");
    player.tap(SDL_CONTROLLER_BUTTON_A);
    if (!player.waitFor("Press space bar to continue")) return fail("no banner");
    player.tap(SDL_CONTROLLER_BUTTON_Y);
    if (!player.waitFor("DO YOU WANT INSTRUCTIONS?")) return fail("no question");
    player.tap(SDL_CONTROLLER_BUTTON_START);
    if (!player.waitFor("YOUR NAME PLEASE")) return fail("no name question");
    player.tap(SDL_CONTROLLER_BUTTON_START);
    if (!player.waitFor("YOUR LAST SCORE")) return fail("no score question");
    player.tap(SDL_CONTROLLER_BUTTON_START);
    if (!player.waitFor("FUEL:")) return fail("no game");
    // Up held (it repeats), down on the stick (once), two shots, down on the
    // D-pad, up on the stick; then the game runs out of fuel.
    const int start = watched.settledFighterRow();
    player.hold(SDL_CONTROLLER_BUTTON_DPAD_UP, 700ms);
    const int up = watched.settledFighterRow();
    if (up > start - 2)
      return fail("held up, the fighter went from row " + std::to_string(start) + " to " +
                  std::to_string(up));
    player.stick(32767);
    std::this_thread::sleep_for(150ms);
    player.stick(0);
    const int down = watched.settledFighterRow();
    if (down != up + 1)
      return fail("down on the stick, the fighter went from row " + std::to_string(up) + " to " +
                  std::to_string(down));
    // The shots: A, and the right trigger pulled and let go.
    player.tap(SDL_CONTROLLER_BUTTON_A);
    player.trigger();
    player.hold(SDL_CONTROLLER_BUTTON_DPAD_DOWN, 300ms);
    player.stick(-32768);
    std::this_thread::sleep_for(150ms);
    player.stick(0);
    player.tap(SDL_CONTROLLER_BUTTON_A);
    if (!player.waitFor("PLAY AGAIN (Y OR N)?", 150s)) return fail("the game did not end");
    reachedTheEnd = player.lastScreen().find("YOUR SCORE, , WAS") != std::string::npos;
    if (!reachedTheEnd) return fail("no closing screen");
    player.closeWindow();
  });

  char name[] = "vorpax-window";
  char* argv[] = {name, nullptr};
  const int code = runLiveProgram(
      1, argv, "vorpax-window", [&](KeySink& keys, KeyTaken taken, OpenFailure& failed) {
        std::unique_ptr<WindowPlatform> window =
            WindowPlatform::open(keys, kConsoleFontPath, failed, std::move(taken));
        if (!window) {
          opened = true;  // the player finds no pad to plug in, and says so
          return std::unique_ptr<LiveFrontend>();
        }
        auto frontend = std::make_unique<WatchedWindow>(std::move(window), watched);
        opened = true;
        return std::unique_ptr<LiveFrontend>(std::move(frontend));
      });
  playing.join();
  EXPECT_EQ(failure, "");
  EXPECT_TRUE(reachedTheEnd);
  EXPECT_EQ(code, 0);  // the window closed at the closing screen
}

}  // namespace
}  // namespace vorpax
