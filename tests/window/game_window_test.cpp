// The window on SDL's dummy video driver: a window in memory, no display.

#include "window/game_window.h"

#include <SDL.h>
#include <png.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "picture/font_file.h"
#include "platform/system.h"
#include "support/environment_variable.h"
#include "support/scratch_directory.h"
#include "support/shell.h"
#include "support/xvfb.h"

// Under LeakSanitizer (the sanitize preset): libdbus, which SDL's video opens on
// an X server, keeps a buffer of its own until a dbus_shutdown that no library
// calls, as vorpax-window's main says. Elsewhere this function is never called.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\n";
}

namespace vorpax {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct RecordingKeys final : KeySink {
  void keyDown(const KeyEvent& event) override {
    std::lock_guard lock(mutex);
    events.push_back(event);
  }
  std::mutex mutex;
  std::vector<KeyEvent> events;
};

// SDL's dummy video for the test's length; the driver is no longer chosen after.
class DummyVideo {
 public:
  DummyVideo() { setenv("SDL_VIDEODRIVER", "dummy", 1); }
  ~DummyVideo() { unsetenv("SDL_VIDEODRIVER"); }
  DummyVideo(const DummyVideo&) = delete;
  DummyVideo& operator=(const DummyVideo&) = delete;
};

class DummyWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    std::optional<CodePageFont> loaded = loadCodePageFont(kConsoleFontPath, error);
    ASSERT_TRUE(loaded) << error << " (./test installs " << kConsoleFontPackage << ")";
    font = *loaded;
    std::unique_ptr<SdlVideo> video = SdlVideo::start(error);
    ASSERT_TRUE(video) << error;
    WindowHooks hooks;
    hooks.held = [this](bool held) { holds.push_back(held); };
    hooks.sound = [this](SoundLevel sound) { levels.push_back(sound); };
    hooks.programWait = &programWait;
    window = GameWindow::open(std::move(video), font, keys, stop, error, std::move(hooks));
    ASSERT_TRUE(window) << error;
    cells.assign(kScreenRows * 40, Cell{' ', 0x1F});
    const std::string text = "HELLO, WINDOW";
    for (std::size_t i = 0; i < text.size(); ++i)
      cells[40 * 2 + 3 + i] = Cell{static_cast<std::uint8_t>(text[i]), 0x4E};
    view.width = 40;
    view.cells = cells;
    view.border = 2;
  }
  void TearDown() override { window.reset(); }

  void push(const SDL_Event& event) {
    SDL_Event copy = event;
    ASSERT_EQ(SDL_PushEvent(&copy), 1);
  }
  SDL_Event keyDown(SDL_Scancode scancode, Uint16 mod = 0) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.keysym.scancode = scancode;
    event.key.keysym.mod = mod;
    return event;
  }

  SDL_Event textInput(const char* text) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    event.text.type = SDL_TEXTINPUT;
    std::strcpy(event.text.text, text);
    return event;
  }
  SDL_Event windowEvent(SDL_WindowEventID id) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.type = SDL_WINDOWEVENT;
    event.window.event = static_cast<Uint8>(id);
    return event;
  }
  std::string title() { return SDL_GetWindowTitle(SDL_GetWindowFromID(1)); }
  // The window's surface after the next frame.
  Picture nextFrame() {
    for (int turn = 0; turn < 3; ++turn)
      window->step(20ms);
    return window->surfacePixels();
  }
  Picture expected(WindowOverlay overlay, SoundLevel sound = {}) {
    ScreenCopy copy;
    copyScreen(copy, view);
    const Picture shown = window->surfacePixels();
    return renderScreen(viewOf(overlaid(copy, overlay, sound)), font, FramePhases{}, shown.width,
                        shown.height);
  }

  DummyVideo dummy;
  CodePageFont font;
  RecordingKeys keys;
  RunStop stop;
  std::vector<bool> holds;         // what the window told of the hold, in order
  std::vector<SoundLevel> levels;  // and of the speaker's level
  std::atomic<ProgramWait> programWait{ProgramWait::Line};
  std::unique_ptr<GameWindow> window;
  std::vector<Cell> cells;
  ScreenView view;
};

TEST_F(DummyWindow, TheSurfaceShowsThePresentedView) {
  window->present(view);
  window->step(0ms);
  const Picture shown = window->surfacePixels();
  ASSERT_GT(shown.width, 0);
  const Picture expected = renderScreen(view, font, FramePhases{}, shown.width, shown.height);
  EXPECT_TRUE(shown.pixels == expected.pixels);
  // A later view replaces it.
  cells[0] = Cell{'Z', 0x2F};
  view.border = 9;
  window->present(view);
  // The wake-up comes first; the frame is drawn when its sixtieth of a second comes.
  for (int turn = 0; turn < 3; ++turn)
    window->step(100ms);
  const Picture again = window->surfacePixels();
  EXPECT_TRUE(again.pixels ==
              renderScreen(view, font, FramePhases{}, shown.width, shown.height).pixels);
}

// On the window's own thread (where the game's program runs) a present draws
// at once: no turn of the loop, no wake-up event. From another thread it
// leaves the drawing to the loop, woken by one event however many presents come.
TEST_F(DummyWindow, APresentOnTheWindowsThreadDrawsAtOnceAndFromAnotherWakesTheLoop) {
  const auto wakeUps = [] {
    return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_USEREVENT, SDL_LASTEVENT);
  };
  window->present(view);
  EXPECT_EQ(wakeUps(), 0);
  const Picture shown = window->surfacePixels();
  ASSERT_GT(shown.width, 0);
  EXPECT_TRUE(shown.pixels ==
              renderScreen(view, font, FramePhases{}, shown.width, shown.height).pixels);
  std::thread program([this] {
    cells[0] = Cell{'Z', 0x2F};
    window->present(view);
    cells[1] = Cell{'Y', 0x2F};
    window->present(view);
  });
  program.join();
  EXPECT_EQ(wakeUps(), 1);
  EXPECT_TRUE(window->surfacePixels().pixels == shown.pixels) << "drawn off the window's thread";
  EXPECT_TRUE(nextFrame().pixels ==
              renderScreen(view, font, FramePhases{}, shown.width, shown.height).pixels);
}

TEST_F(DummyWindow, KeyEventsReachTheKeyboardOnceEach) {
  push(keyDown(SDL_SCANCODE_F1));
  push(keyDown(SDL_SCANCODE_A));
  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  text.text.type = SDL_TEXTINPUT;
  std::strcpy(text.text.text, "a");
  push(text);
  push(keyDown(SDL_SCANCODE_UP));
  window->step(0ms);
  EXPECT_EQ(keys.events,
            (std::vector<KeyEvent>{functionKey(59), characterKey(30, 'a'), functionKey(72)}));
}

TEST_F(DummyWindow, ClosingTheWindowStopsTheRunAtTheNextPresent) {
  window->present(view);
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  push(quit);
  window->step(0ms);
  EXPECT_TRUE(stop.requested());
  EXPECT_EQ(stop.exitCode(), kExitWindowClosed);
  int code = -1;
  try {
    window->present(view);
  } catch (const RunStopped& stopped) {
    code = stopped.exitCode;
  }
  EXPECT_EQ(code, kExitWindowClosed);
}

// The program's thread closes the window (leaving the console): the loop on
// this thread closes it and returns.
TEST_F(DummyWindow, ACloseFromTheProgramsThreadEndsTheLoop) {
  window->present(view);
  std::thread program([this] { window->close(); });
  window->run();
  program.join();
  EXPECT_EQ(window->surfacePixels().width, 0);  // no window any more
  window->close();                              // a second close does nothing
}

// Pause holds the program and shows that it is paused, in the picture and the
// title, until the next key, which the program never gets; the key after it
// is the program's again.
TEST_F(DummyWindow, PauseHoldsUntilTheNextKeyWhichTheProgramNeverGets) {
  window->present(view);
  window->step(0ms);
  EXPECT_EQ(title(), "vorpax");
  push(keyDown(SDL_SCANCODE_PAUSE));
  EXPECT_TRUE(nextFrame().pixels == expected(WindowOverlay::Paused).pixels);
  EXPECT_EQ(holds, std::vector<bool>{true});
  EXPECT_EQ(title(), "vorpax (paused)");
  EXPECT_EQ(window->overlay(), WindowOverlay::Paused);
  // Shift alone goes on with nothing; the letter's press and its text end the pause.
  push(keyDown(SDL_SCANCODE_LSHIFT, KMOD_LSHIFT));
  window->step(0ms);
  EXPECT_EQ(holds, std::vector<bool>{true});
  push(keyDown(SDL_SCANCODE_A));
  push(textInput("a"));
  EXPECT_TRUE(nextFrame().pixels == expected(WindowOverlay::None).pixels);
  EXPECT_EQ(holds, (std::vector<bool>{true, false}));
  EXPECT_EQ(title(), "vorpax");
  EXPECT_TRUE(keys.events.empty()) << "the key that ended the pause reached the program";
  push(keyDown(SDL_SCANCODE_F1));
  // Pause twice: the second press ends it as any key does.
  push(keyDown(SDL_SCANCODE_PAUSE));
  push(keyDown(SDL_SCANCODE_PAUSE));
  window->step(0ms);
  EXPECT_EQ(keys.events, std::vector<KeyEvent>{functionKey(59)});
  EXPECT_EQ(holds, (std::vector<bool>{true, false, true, false}));
}

// Without the focus the window holds the program until it has the focus
// again; keys meanwhile reach nothing, and do not end the hold.
TEST_F(DummyWindow, ALostFocusHoldsUntilTheFocusReturns) {
  window->present(view);
  window->step(0ms);
  push(windowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
  EXPECT_TRUE(nextFrame().pixels == expected(WindowOverlay::Unfocused).pixels);
  EXPECT_EQ(holds, std::vector<bool>{true});
  EXPECT_EQ(title(), "vorpax (paused)");
  push(keyDown(SDL_SCANCODE_F1));
  window->step(0ms);
  EXPECT_EQ(holds, std::vector<bool>{true});
  push(windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED));
  EXPECT_TRUE(nextFrame().pixels == expected(WindowOverlay::None).pixels);
  EXPECT_EQ(holds, (std::vector<bool>{true, false}));
  EXPECT_EQ(title(), "vorpax");
  EXPECT_TRUE(keys.events.empty());
  // A pause held across a lost focus lasts after its return, until a key.
  push(keyDown(SDL_SCANCODE_PAUSE));
  push(windowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
  push(windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED));
  window->step(0ms);
  EXPECT_EQ(holds, (std::vector<bool>{true, false, true}));
  EXPECT_EQ(window->overlay(), WindowOverlay::Paused);
}

// F11 shows the page of the window's keys over the picture, with the level
// the volume keys set meanwhile; the next key closes it and is the program's
// no more than the volume keys are.
TEST_F(DummyWindow, F11ShowsTheWindowsKeysUntilTheNextKey) {
  window->present(view);
  window->step(0ms);
  push(keyDown(SDL_SCANCODE_F11));
  EXPECT_TRUE(nextFrame().pixels == expected(WindowOverlay::WindowKeys).pixels);
  EXPECT_EQ(holds, std::vector<bool>{true});
  push(keyDown(SDL_SCANCODE_F9, KMOD_LCTRL));
  push(keyDown(SDL_SCANCODE_F9, KMOD_LCTRL));
  push(keyDown(SDL_SCANCODE_F8, KMOD_LCTRL));
  const SoundLevel muted{8, true};
  EXPECT_TRUE(nextFrame().pixels == expected(WindowOverlay::WindowKeys, muted).pixels);
  EXPECT_EQ(levels, (std::vector<SoundLevel>{{9, false}, {8, false}, {8, true}}));
  EXPECT_EQ(holds, std::vector<bool>{true});
  push(keyDown(SDL_SCANCODE_ESCAPE));
  EXPECT_TRUE(nextFrame().pixels == expected(WindowOverlay::None).pixels);
  EXPECT_EQ(holds, (std::vector<bool>{true, false}));
  EXPECT_TRUE(keys.events.empty());
  // Louder unmutes, a step up from the level kept, and never past the loudest.
  push(keyDown(SDL_SCANCODE_F10, KMOD_LCTRL));
  push(keyDown(SDL_SCANCODE_F10, KMOD_LCTRL));
  push(keyDown(SDL_SCANCODE_F10, KMOD_LCTRL));
  window->step(0ms);
  EXPECT_EQ(window->sound(), (SoundLevel{10, false}));
  EXPECT_EQ(levels.back(), (SoundLevel{10, false}));
  EXPECT_TRUE(keys.events.empty());
}

// A gamepad plugged in while the window is open (SDL's virtual joystick)
// plays the program's keys; at a wait for a key its buttons go on as a space;
// while paused a button only ends the pause; pulled out, nothing stays held.
TEST_F(DummyWindow, AGamepadPluggedInPlaysTheProgramsKeys) {
  window->step(0ms);
  const int index = SDL_JoystickAttachVirtual(
      SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX, 0);
  ASSERT_GE(index, 0) << SDL_GetError();
  SDL_Joystick* pad = SDL_JoystickOpen(index);
  ASSERT_NE(pad, nullptr) << SDL_GetError();
  const auto set = [&](SDL_GameControllerButton button, bool down) {
    SDL_JoystickSetVirtualButton(pad, button, down ? 1 : 0);
    // The window looks at the pads at its next poll, within half a second.
    for (int turn = 0; turn < 4; ++turn)
      window->step(200ms);
  };
  const auto tap = [&](SDL_GameControllerButton button) {
    set(button, true);
    set(button, false);
  };
  tap(SDL_CONTROLLER_BUTTON_A);
  tap(SDL_CONTROLLER_BUTTON_START);
  tap(SDL_CONTROLLER_BUTTON_B);
  EXPECT_EQ(keys.events,
            (std::vector<KeyEvent>{functionKey(59), characterKey(28, 13), characterKey(1, 27)}));
  keys.events.clear();
  // The D-pad held repeats Up, let go it stops.
  set(SDL_CONTROLLER_BUTTON_DPAD_UP, true);
  const auto held = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() < held + kGamepadRepeatDelay + 200ms)
    window->step(50ms);
  set(SDL_CONTROLLER_BUTTON_DPAD_UP, false);
  const std::size_t repeated = keys.events.size();
  EXPECT_GE(repeated, 3u);
  EXPECT_EQ(std::count(keys.events.begin(), keys.events.end(), functionKey(72)),
            static_cast<std::ptrdiff_t>(repeated));
  for (int turn = 0; turn < 5; ++turn)
    window->step(50ms);
  EXPECT_EQ(keys.events.size(), repeated);
  keys.events.clear();
  // Down on the stick is Down; the right trigger is F1.
  SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTY, 32767);
  set(SDL_CONTROLLER_BUTTON_Y, false);
  SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTY, 0);
  SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
  set(SDL_CONTROLLER_BUTTON_Y, false);
  SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0);
  set(SDL_CONTROLLER_BUTTON_Y, false);
  EXPECT_EQ(keys.events, (std::vector<KeyEvent>{functionKey(80), functionKey(59)}));
  keys.events.clear();
  // At a wait for a key, X goes on as a space.
  programWait.store(ProgramWait::Key);
  tap(SDL_CONTROLLER_BUTTON_X);
  EXPECT_EQ(keys.events, std::vector<KeyEvent>{characterKey(57, ' ')});
  keys.events.clear();
  // Paused, a button goes on and is the program's no more.
  push(keyDown(SDL_SCANCODE_PAUSE));
  window->step(0ms);
  tap(SDL_CONTROLLER_BUTTON_A);
  EXPECT_EQ(holds, (std::vector<bool>{true, false}));
  EXPECT_TRUE(keys.events.empty());
  // Pulled out while its D-pad is held: no repeat goes on.
  programWait.store(ProgramWait::Line);
  set(SDL_CONTROLLER_BUTTON_DPAD_DOWN, true);
  SDL_JoystickClose(pad);
  ASSERT_EQ(SDL_JoystickDetachVirtual(index), 0) << SDL_GetError();
  keys.events.clear();
  const auto gone = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() < gone + kGamepadRepeatDelay + 200ms)
    window->step(50ms);
  EXPECT_TRUE(keys.events.empty());
}

TEST_F(DummyWindow, PrintScreenAndCtrlF12SaveNumberedScreenshotsOfTheTextArea) {
  support::ScratchDirectory directory;
  window->present(view);
  window->step(0ms);
  push(keyDown(SDL_SCANCODE_PRINTSCREEN));
  push(keyDown(SDL_SCANCODE_F12, KMOD_LCTRL));
  window->step(0ms);
  EXPECT_TRUE(keys.events.empty()) << "the program saw a screenshot key";
  const Picture expected = renderScreen(view, font, FramePhases{}, 640, 480);
  for (const char* name : {"vorpax-0001.png", "vorpax-0002.png"}) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_NE(png_image_begin_read_from_file(&image, name), 0) << name;
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> bytes(PNG_IMAGE_SIZE(image));
    ASSERT_NE(png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr), 0) << name;
    ASSERT_EQ(image.width, 640u);
    ASSERT_EQ(image.height, 480u);
    for (std::size_t i = 0; i < expected.pixels.size(); ++i) {
      const Pixel p = static_cast<Pixel>(bytes[3 * i]) << 16 |
                      static_cast<Pixel>(bytes[3 * i + 1]) << 8 | bytes[3 * i + 2];
      ASSERT_EQ(p, expected.pixels[i]) << name << " pixel " << i;
    }
  }
}

using support::EnvironmentVariable;

// The window on an X server of the test's own, destroyed by another client
// (xdotool windowclose), which asks nothing as a window manager's close does:
// the loop stops the run as a closed window stops it, the program's thread
// closes what is left, and the process lives on.
TEST(XWindow, DestroyedFromOutsideItStopsTheRunAsAClosedWindowDoes) {
  support::Xvfb server;
  ASSERT_FALSE(server.display().empty()) << "Xvfb did not start (./test installs xvfb)";
  EnvironmentVariable display("DISPLAY", server.display().c_str());
  EnvironmentVariable wayland("WAYLAND_DISPLAY", nullptr);
  EnvironmentVariable driver("SDL_VIDEODRIVER", nullptr);
  std::string error;
  std::optional<CodePageFont> font = loadCodePageFont(kConsoleFontPath, error);
  ASSERT_TRUE(font) << error;
  std::unique_ptr<SdlVideo> video = SdlVideo::start(error);
  ASSERT_TRUE(video) << error;
  RecordingKeys keys;
  RunStop stop;
  std::unique_ptr<GameWindow> window = GameWindow::open(std::move(video), *font, keys, stop, error);
  ASSERT_TRUE(window) << error;
  std::vector<Cell> cells(kScreenRows * 40, Cell{'X', 0x1F});
  ScreenView view;
  view.width = 40;
  view.cells = cells;
  window->present(view);
  const std::string x = "DISPLAY=" + server.display() + " ";
  const std::string id =
      support::runShell(x + "timeout 20 xdotool search --sync --name '^vorpax$' | head -1");
  ASSERT_FALSE(id.empty()) << "no window named vorpax";
  window->step(0ms);
  support::runShell(x + "xdotool windowclose " + id);
  const auto end = std::chrono::steady_clock::now() + 20s;
  while (!stop.requested() && std::chrono::steady_clock::now() < end)
    window->step(100ms);
  ASSERT_TRUE(stop.requested()) << "the loop did not see the window go";
  EXPECT_EQ(stop.exitCode(), kExitWindowClosed);
  EXPECT_THROW(window->present(view), RunStopped);
  std::thread program([&] { window->close(); });
  window->run();
  program.join();
  EXPECT_EQ(window->surfacePixels().width, 0);  // no window any more
}

TEST(DisplayDrivers, FollowDisplayAndWaylandDisplay) {
  struct Case {
    const char* display;
    const char* wayland;
    const char* drivers;
  };
  const Case cases[] = {{":0", nullptr, "x11"},
                        {nullptr, "wayland-0", "wayland"},
                        {":1", "wayland-0", "x11,wayland"},
                        {"", "", ""},
                        {nullptr, nullptr, ""}};
  const std::string savedDisplay = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
  const bool hadDisplay = std::getenv("DISPLAY") != nullptr;
  const std::string savedWayland =
      std::getenv("WAYLAND_DISPLAY") ? std::getenv("WAYLAND_DISPLAY") : "";
  const bool hadWayland = std::getenv("WAYLAND_DISPLAY") != nullptr;
  for (const Case& c : cases) {
    c.display ? setenv("DISPLAY", c.display, 1) : unsetenv("DISPLAY");
    c.wayland ? setenv("WAYLAND_DISPLAY", c.wayland, 1) : unsetenv("WAYLAND_DISPLAY");
    EXPECT_EQ(displayDrivers(), c.drivers)
        << (c.display ? c.display : "-") << " " << (c.wayland ? c.wayland : "-");
  }
  hadDisplay ? setenv("DISPLAY", savedDisplay.c_str(), 1) : unsetenv("DISPLAY");
  hadWayland ? setenv("WAYLAND_DISPLAY", savedWayland.c_str(), 1) : unsetenv("WAYLAND_DISPLAY");
}

}  // namespace
}  // namespace vorpax
