// The window game end to end: build/vorpax-window runs on an Xvfb server of
// each test's own (so that ctest -j runs them side by side), keys are typed
// with xdotool, the window's pixels are taken with xwd and read back as text
// through the console font. ./test installs xvfb, xdotool and x11-apps; a test
// that cannot start Xvfb fails. The server, the game and their directories
// are gone after each test, also when it fails.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <png.h>
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "pc/cp437.h"
#include "picture/font_file.h"
#include "picture/picture.h"
#include "support/headless_process.h"
#include "support/shell.h"
#include "support/temporary_directory.h"
#include "support/x_close.h"
#include "support/xvfb.h"

namespace vorpax {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using support::Child;
using support::runShell;
using support::shellQuoted;
using support::Xvfb;

fs::path buildDirectory() {
  const char* dir = std::getenv("VORPAX_BUILD_DIR");
  return fs::absolute(dir != nullptr ? dir : "build");
}

// An XWD dump (xwd -silent) as pixels: a big-endian header, the colour map,
// then rows of 32-bit pixels in the dump's byte order.
std::optional<Picture> parseXwd(const std::string& bytes) {
  auto field = [&](int index) -> std::uint32_t {
    const std::size_t at = static_cast<std::size_t>(index) * 4;
    if (at + 4 > bytes.size()) return 0;
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
      value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
  };
  const std::uint32_t headerSize = field(0);
  const std::uint32_t width = field(4), height = field(5), byteOrder = field(7);
  const std::uint32_t bitsPerPixel = field(11), bytesPerLine = field(12);
  const std::uint32_t redMask = field(14), greenMask = field(15), blueMask = field(16);
  const std::uint32_t colours = field(19);
  if (bitsPerPixel != 32 || width == 0 || redMask != 0xFF0000 || greenMask != 0xFF00 ||
      blueMask != 0xFF) {
    return std::nullopt;
  }
  const std::size_t start = headerSize + static_cast<std::size_t>(colours) * 12;
  if (bytes.size() < start + static_cast<std::size_t>(bytesPerLine) * height) return std::nullopt;
  Picture picture;
  picture.width = static_cast<int>(width);
  picture.height = static_cast<int>(height);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::size_t at = start + static_cast<std::size_t>(y) * bytesPerLine + x * 4;
      std::uint32_t value = 0;
      for (int i = 0; i < 4; ++i) {
        const auto b = static_cast<std::uint32_t>(
            static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]));
        value |= byteOrder == 0 ? b << (8 * i) : b << (8 * (3 - i));
      }
      picture.pixels.push_back(value & 0xFFFFFF);
    }
  }
  return picture;
}

const CodePageFont& consoleFont() {
  static const CodePageFont font = [] {
    std::string error;
    std::optional<CodePageFont> loaded = loadCodePageFont(kConsoleFontPath, error);
    if (!loaded) ADD_FAILURE() << error;
    return loaded.value_or(CodePageFont{});
  }();
  return font;
}

// The 8x8 text pixels of a cell as the picture shows them.
std::array<Pixel, 64> cellPixels(const Picture& picture, const PictureLayout& layout, int row,
                                 int column) {
  std::array<Pixel, 64> pixels{};
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      const int px = layout.left + layout.columnStart[static_cast<std::size_t>(column * 8 + x)];
      const int py = layout.top + layout.rowStart[static_cast<std::size_t>(row * 8 + y)];
      pixels[static_cast<std::size_t>(y * 8 + x)] =
          px >= 0 && py >= 0 && px < picture.width && py < picture.height ? picture.at(px, py) : 0;
    }
  }
  return pixels;
}

// The printable ASCII character a cell shows (its glyph in either of its two
// colours), ' ' for a cell of one colour, '?' for anything else.
char cellCharacter(const std::array<Pixel, 64>& pixels) {
  const Pixel a = pixels[0];
  std::optional<Pixel> b;
  for (Pixel p : pixels) {
    if (p == a) continue;
    if (b && p != *b) return '?';
    b = p;
  }
  if (!b) return ' ';
  for (int code = 33; code < 127; ++code) {
    const Glyph& glyph = consoleFont().glyphs[static_cast<std::size_t>(code)];
    bool asInk = true;
    bool asPaper = true;
    for (int i = 0; i < 64; ++i) {
      const bool set = (glyph[static_cast<std::size_t>(i / 8)] & (0x80 >> (i % 8))) != 0;
      const bool isA = pixels[static_cast<std::size_t>(i)] == a;
      asInk = asInk && set == isA;
      asPaper = asPaper && set != isA;
    }
    if (asInk || asPaper) return static_cast<char>(code);
  }
  return '?';
}

// The screen as text, read in the width (40 or 80) that reads more letters.
struct ScreenText {
  int columns = 40;
  std::vector<std::string> rows;
  bool has(const std::string& text) const {
    return std::any_of(rows.begin(), rows.end(),
                       [&](const std::string& row) { return row.find(text) != std::string::npos; });
  }
  std::string all() const {
    std::string out;
    for (const std::string& row : rows)
      out += row + "\n";
    return out;
  }
};

ScreenText readScreen(const Picture& picture) {
  ScreenText best;
  int bestLetters = -1;
  for (int columns : {40, 80}) {
    const PictureLayout layout = pictureLayout(columns, picture.width, picture.height);
    ScreenText text;
    text.columns = columns;
    int letters = 0;
    for (int row = 0; row < kScreenRows; ++row) {
      std::string line;
      for (int column = 0; column < columns; ++column) {
        const char c = cellCharacter(cellPixels(picture, layout, row, column));
        letters += std::isalpha(static_cast<unsigned char>(c)) ? 1 : 0;
        line += c;
      }
      text.rows.push_back(line);
    }
    if (letters > bestLetters) {
      best = text;
      bestLetters = letters;
    }
  }
  return best;
}

// A headless screen dump as cells: the same program's screen without a window.
struct DumpedScreen {
  int width = 40;
  std::vector<Cell> cells;
  ScreenView view() const {
    ScreenView v;
    v.width = width;
    v.cells = cells;
    return v;
  }
};

std::optional<DumpedScreen> parseDump(const std::string& dump) {
  const std::vector<std::string> lines = support::dumpLines(dump);
  if (lines.size() != 51) return std::nullopt;
  DumpedScreen screen;
  screen.width = std::atoi(lines[0].c_str());
  std::map<std::string, std::uint8_t> codes;
  for (int code = 255; code >= 0; --code)
    codes[std::string(cp437Utf8(static_cast<std::uint8_t>(code)))] =
        static_cast<std::uint8_t>(code);
  for (int row = 0; row < kScreenRows; ++row) {
    const std::string& glyphs = lines[static_cast<std::size_t>(1 + row)];
    const std::string& hex = lines[static_cast<std::size_t>(26 + row)];
    std::size_t at = 0;
    for (int column = 0; column < screen.width; ++column) {
      const auto lead = static_cast<unsigned char>(glyphs[at]);
      const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
      Cell cell;
      cell.code = codes[glyphs.substr(at, length)];
      cell.attribute = static_cast<std::uint8_t>(
          std::stoi(hex.substr(static_cast<std::size_t>(column) * 2, 2), nullptr, 16));
      screen.cells.push_back(cell);
      at += length;
    }
  }
  return screen;
}

// The headless driver's screen after the script.
std::optional<DumpedScreen> headlessScreen(const std::string& script) {
  support::HeadlessDirectory headless;
  headless.write("keys.txt", script);
  headless.run({"--script", "keys.txt"});
  std::optional<std::string> dump = headless.read("screen.txt");
  if (!dump) return std::nullopt;
  return parseDump(*dump);
}

// The game in its window on its own server, in a directory of its own.
class WindowGame : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(buildDirectory() / "vorpax-window")) << "vorpax-window is not built";
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start (./test installs xvfb)";
    { std::ofstream(directory / "SKORAX.DAT") << kScores; }
  }

  void start(const std::vector<std::string>& options = {}) {
    const std::string game = (buildDirectory() / "vorpax-window").string();
    std::vector<std::string> args{game};
    args.insert(args.end(), options.begin(), options.end());
    const std::string errors = (logs.path() / "errors.txt").string();
    // Under the sanitizers, LeakSanitizer's list of the suppressions it used
    // would be the only words on standard error, and none of the game's.
    const char* lsan = std::getenv("LSAN_OPTIONS");
    const std::string lsanOptions =
        std::string(lsan != nullptr ? lsan : "") + ":print_suppressions=0";
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::setenv("DISPLAY", server.display().c_str(), 1);
      ::unsetenv("WAYLAND_DISPLAY");
      ::setenv("SDL_AUDIODRIVER", "dummy", 1);
      // The window's settings in the test's own directory, not the user's.
      ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
      for (const auto& [name, value] : environment)
        ::setenv(name.c_str(), value.c_str(), 1);
      ::setenv("LSAN_OPTIONS", lsanOptions.c_str(), 1);
      if (::chdir(directory.c_str()) != 0) ::_exit(126);
      const int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(err, 2);
      std::vector<char*> argv;
      for (std::string& arg : args)
        argv.push_back(arg.data());
      argv.push_back(nullptr);
      ::execv(game.c_str(), argv.data());
      ::_exit(127);
    }
    game_ = std::make_unique<Child>(pid);
    windowId_ = trim(x("timeout 20 xdotool search --sync --name '^vorpax$' 2>/dev/null | head -1"));
    ASSERT_FALSE(windowId_.empty()) << "no window named vorpax";
  }

  static std::string trim(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
      s.pop_back();
    return s;
  }
  // A command run against this test's server.
  std::string x(const std::string& command, int* status = nullptr) {
    return runShell("DISPLAY=" + server.display() + " " + command, status);
  }
  void keys(const std::string& names) { x("xdotool key --window " + windowId_ + " " + names); }
  void type(const std::string& text) {
    x("xdotool type --window " + windowId_ + " " + shellQuoted(text));
  }
  std::optional<Picture> shot() { return parseXwd(x("xwd -silent -id " + windowId_)); }
  // Waits until the window shows the text; false after the timeout.
  bool waitFor(const std::string& text, std::chrono::seconds timeout = 20s) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
      if (std::optional<Picture> picture = shot()) {
        last_ = readScreen(*picture);
        if (last_.has(text)) return true;
      }
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }
  std::string lastScreen() const { return last_.all(); }
  std::string title() { return trim(x("xdotool getwindowname " + windowId_)); }
  // Waits until the window's title is `wanted`; false after the timeout.
  bool waitForTitle(const std::string& wanted) {
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (title() != wanted) {
      if (std::chrono::steady_clock::now() >= end) return false;
      std::this_thread::sleep_for(50ms);
    }
    return true;
  }
  // The fuel read-out as the window shows it ("FUEL:  148.8"), empty when
  // the screen has none.
  std::string fuel() {
    std::optional<Picture> picture = shot();
    if (!picture) return "";
    last_ = readScreen(*picture);
    for (const std::string& row : last_.rows) {
      const std::size_t at = row.find("FUEL:");
      if (at == std::string::npos) continue;
      const std::size_t end = row.find("  ", at + 7);
      return row.substr(at, end == std::string::npos ? std::string::npos : end - at);
    }
    return "";
  }
  // Waits until the fuel read-out is no longer `was`.
  bool waitForFuelOtherThan(const std::string& was) {
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < end) {
      const std::string now = fuel();
      if (!now.empty() && now != was) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }

  // The player's way to the first game: past the credits and the banner,
  // through the questions.
  void playUntilTheGame() {
    ASSERT_TRUE(waitFor("PRESS ANY KEY TO CONTINUE")) << lastScreen();
    keys("F1");
    ASSERT_TRUE(waitFor("Press space bar to continue")) << lastScreen();
    keys("Escape");
    ASSERT_TRUE(waitFor("DO YOU WANT INSTRUCTIONS?")) << lastScreen();
    type("N");
    keys("Return");
    ASSERT_TRUE(waitFor("YOUR NAME PLEASE")) << lastScreen();
    type("ADA");
    keys("Return");
    ASSERT_TRUE(waitFor("YOUR LAST SCORE")) << lastScreen();
    type("7");
    keys("Return");
    ASSERT_TRUE(waitFor("FUEL:")) << lastScreen();
  }

  // The player closes the window, as a window manager asks: WM_DELETE_WINDOW.
  void closeWindow() {
    ASSERT_TRUE(support::askWindowToClose(server.display(), std::stoul(windowId_)));
  }

  std::vector<std::string> directoryFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // Waits until the window is width x height and shows what the renderer
  // draws of the view at that size in the mode.
  ::testing::AssertionResult showsPicture(const ScreenView& view, int width, int height,
                                          ScaleMode mode, std::chrono::seconds timeout = 20s) {
    const Picture expected = renderScreen(view, consoleFont(), FramePhases{}, width, height, mode);
    const auto end = std::chrono::steady_clock::now() + timeout;
    std::string seen = "no picture";
    do {
      if (std::optional<Picture> picture = shot()) {
        std::size_t differing = 0;
        if (picture->width == width && picture->height == height) {
          for (std::size_t i = 0; i < expected.pixels.size(); ++i)
            differing += picture->pixels[i] != expected.pixels[i];
          if (differing == 0) return ::testing::AssertionSuccess();
        }
        seen = std::to_string(picture->width) + "x" + std::to_string(picture->height) + ", " +
               std::to_string(differing) + " pixels differing";
      }
      std::this_thread::sleep_for(100ms);
    } while (std::chrono::steady_clock::now() < end);
    return ::testing::AssertionFailure()
           << "the window shows " << seen << ", not the " << width << "x" << height << " picture";
  }
  // A window manager (evilwm, borderless) on the server, for what only a
  // window manager does: fullscreen. Ended with the test.
  void startWindowManager() {
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::setenv("DISPLAY", server.display().c_str(), 1);
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
      ::dup2(null, 2);
      // The cursor font is the one font every X server has.
      ::execlp("evilwm", "evilwm", "-fn", "cursor", "-bw", "0", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    windowManager_ = std::make_unique<Child>(pid);
    const auto end = std::chrono::steady_clock::now() + 10s;
    // Until it tells the desktop, which only a window manager does.
    int status = -1;
    while ((x("xdotool get_desktop 2>/dev/null", &status), status != 0) &&
           std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(50ms);
  }
  std::string settingsFile() const {
    std::ifstream in(config.path() / "vorpax" / "window.conf");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  static constexpr const char* kScores = "KEPT SCORES\n";
  // A screen a full-HD monitor's size, for the window's largest sizes.
  Xvfb server{"1920x1080x24"};
  support::TemporaryDirectory config{"vorpax-window-config"};  // its settings
  support::TemporaryDirectory scratch{"vorpax-window-e2e"};    // where the game runs
  support::TemporaryDirectory logs{"vorpax-window-logs"};      // its standard error
  std::map<std::string, std::string> environment;              // more for the game, set by a test
  const fs::path& directory = scratch.path();
  std::unique_ptr<Child> game_;
  std::unique_ptr<Child> windowManager_;  // ends before the server
  std::string windowId_;
  ScreenText last_;
};

// The banner in the window is the headless driver's banner, pixel for pixel:
// the light-blue double-lined box, the white text, the light-blue prompt.
TEST_F(WindowGame, TheBannerIsTheProgramsScreenInPcColours) {
  start();
  ASSERT_TRUE(waitFor("PRESS ANY KEY TO CONTINUE")) << lastScreen();
  EXPECT_EQ(last_.columns, 80);
  keys("x");
  ASSERT_TRUE(waitFor("Press space bar to continue")) << lastScreen();
  EXPECT_EQ(last_.columns, 40);
  const std::optional<DumpedScreen> banner = headlessScreen("key Space\nscreen screen.txt\n");
  ASSERT_TRUE(banner);
  const std::optional<Picture> picture = shot();
  ASSERT_TRUE(picture);
  const Picture expected =
      renderScreen(banner->view(), consoleFont(), FramePhases{}, picture->width, picture->height);
  std::size_t differing = 0;
  for (std::size_t i = 0; i < expected.pixels.size(); ++i)
    differing += picture->pixels[i] != expected.pixels[i];
  EXPECT_EQ(differing, 0u) << lastScreen();
  // The box's top left corner (row 10, column 8) is light blue on black, its
  // text white on black.
  const PictureLayout layout = pictureLayout(40, picture->width, picture->height);
  int boxRow = -1;
  for (int row = 0; row < kScreenRows && boxRow < 0; ++row)
    if (last_.rows[static_cast<std::size_t>(row)].find("VORPAX") != std::string::npos) boxRow = row;
  ASSERT_GT(boxRow, 0) << lastScreen();
  const int boxColumn =
      static_cast<int>(last_.rows[static_cast<std::size_t>(boxRow)].find("VORPAX"));
  const auto corner = cellPixels(*picture, layout, boxRow - 1, boxColumn);  // the ═ above it
  EXPECT_EQ(std::count(corner.begin(), corner.end(), 0x5555FFu), 16) << "two lines of 8";
  EXPECT_EQ(std::count(corner.begin(), corner.end(), 0x000000u), 48);
  const auto letter = cellPixels(*picture, layout, boxRow, boxColumn);
  EXPECT_GT(std::count(letter.begin(), letter.end(), 0x5555FFu), 8);
}

// The window resized and fullscreen on a 1920 x 1080 screen: both text modes
// fill the largest 4:3 area, centred, each pixel the renderer's.
TEST_F(WindowGame, ThePictureFillsTheLargestFourByThreeAreaAtEverySize) {
  const std::optional<DumpedScreen> credits = headlessScreen("screen screen.txt\n");
  const std::optional<DumpedScreen> banner = headlessScreen("key Space\nscreen screen.txt\n");
  ASSERT_TRUE(credits && banner);
  ASSERT_EQ(credits->width, 80);
  ASSERT_EQ(banner->width, 40);
  struct Size {
    int width, height;
    bool fullscreen;
    PixelRect area;
  };
  const Size sizes[] = {{1920, 1080, false, {240, 0, 1440, 1080}},
                        {1000, 700, false, {34, 0, 932, 699}},
                        {641, 481, false, {0, 0, 640, 480}},
                        {1920, 1080, true, {240, 0, 1440, 1080}}};
  startWindowManager();
  start();
  ASSERT_TRUE(waitFor("PRESS ANY KEY TO CONTINUE")) << lastScreen();
  // In the screen's corner, so that the whole window is on the screen.
  x("xdotool windowmove " + windowId_ + " 0 0");
  for (const DumpedScreen* screen : {&*credits, &*banner}) {
    if (screen == &*banner) {
      keys("x");
      ASSERT_TRUE(waitFor("Press space bar to continue")) << lastScreen();
    }
    for (const Size& size : sizes) {
      SCOPED_TRACE(std::to_string(screen->width) + " columns at " + std::to_string(size.width) +
                   "x" + std::to_string(size.height) + (size.fullscreen ? " fullscreen" : ""));
      if (size.fullscreen) {
        keys("alt+Return");
      } else {
        x("xdotool windowsize " + windowId_ + " " + std::to_string(size.width) + " " +
          std::to_string(size.height));
      }
      EXPECT_TRUE(showsPicture(screen->view(), size.width, size.height, ScaleMode::Fit));
      const PictureLayout layout = pictureLayout(screen->width, size.width, size.height);
      EXPECT_EQ((PixelRect{layout.left, layout.top, layout.areaWidth, layout.areaHeight}),
                size.area);
      if (size.fullscreen) keys("alt+Return");
    }
  }
}

// Ctrl+F11 goes from fit to whole multiples, to scan lines and back to fit,
// never reaching the program; the mode chosen is kept for the next start.
TEST_F(WindowGame, CtrlF11GoesThroughTheScaleModesAndTheNextStartKeepsTheLast) {
  const std::optional<DumpedScreen> credits = headlessScreen("screen screen.txt\n");
  ASSERT_TRUE(credits);
  start();
  ASSERT_TRUE(waitFor("PRESS ANY KEY TO CONTINUE")) << lastScreen();
  x("xdotool windowsize " + windowId_ + " 1000 700");
  EXPECT_TRUE(showsPicture(credits->view(), 1000, 700, ScaleMode::Fit));
  keys("ctrl+F11");
  EXPECT_TRUE(showsPicture(credits->view(), 1000, 700, ScaleMode::Whole));
  EXPECT_EQ(settingsFile(), "scale=whole\nvolume=10\nmuted=0\n");
  keys("ctrl+F11");
  EXPECT_TRUE(showsPicture(credits->view(), 1000, 700, ScaleMode::Scanlines));
  EXPECT_EQ(settingsFile(), "scale=scanlines\nvolume=10\nmuted=0\n");
  closeWindow();
  ASSERT_TRUE(game_->wait(30s)) << "the game did not end";
  // The next start opens at its own size, in the mode last chosen.
  start();
  EXPECT_TRUE(showsPicture(credits->view(), 960, 720, ScaleMode::Scanlines));
  keys("ctrl+F11");
  EXPECT_TRUE(showsPicture(credits->view(), 960, 720, ScaleMode::Fit));
  EXPECT_EQ(settingsFile(), "scale=fit\nvolume=10\nmuted=0\n");
  // The credits still wait for a key: the program saw none of them.
  EXPECT_TRUE(waitFor("PRESS ANY KEY TO CONTINUE", 2s)) << lastScreen();
}

// Print Screen and Ctrl+F12 save the screen as vorpax-0001.png, vorpax-0002.png
// in the current directory, the text area at 640 x 480.
TEST_F(WindowGame, ScreenshotKeysSaveNumberedPngs) {
  start();
  ASSERT_TRUE(waitFor("PRESS ANY KEY TO CONTINUE")) << lastScreen();
  keys("Print");
  keys("ctrl+F12");
  const auto end = std::chrono::steady_clock::now() + 20s;
  while (!fs::exists(directory / "vorpax-0002.png") && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(50ms);
  for (const char* name : {"vorpax-0001.png", "vorpax-0002.png"}) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_NE(png_image_begin_read_from_file(&image, (directory / name).c_str()), 0) << name;
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> bytes(PNG_IMAGE_SIZE(image));
    ASSERT_NE(png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr), 0);
    Picture picture;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    for (std::size_t i = 0; i + 2 < bytes.size(); i += 3)
      picture.pixels.push_back(static_cast<Pixel>(bytes[i]) << 16 |
                               static_cast<Pixel>(bytes[i + 1]) << 8 | bytes[i + 2]);
    EXPECT_EQ(picture.width, 640);
    EXPECT_EQ(picture.height, 480);
    const ScreenText text = readScreen(picture);
    EXPECT_TRUE(text.has("PRESS ANY KEY TO CONTINUE")) << name << "\n" << text.all();
  }
  // The screenshot keys never reached the program: the credits still wait.
  EXPECT_TRUE(waitFor("PRESS ANY KEY TO CONTINUE")) << lastScreen();
}

// A whole run as a player makes it: the credits, the banner, the questions, a
// game steered with both kinds of arrows and fired with F1, the closing
// screen, and the hand-over to MENU.EXE, which finds the window and the
// audio closed and gets the game's command line.
TEST_F(WindowGame, WholeRunHandsOverToMenuWithTheWindowClosed) {
  {
    std::ofstream menu(directory / "MENU.EXE");
    menu << "#!/bin/sh\n"
            "echo \"ARGS $#\" > menu.txt\n"
            "ls -l /proc/$$/fd | grep -c socket: >> menu.txt\n"
            "if xdotool search --name '^vorpax$' >/dev/null 2>&1; then echo WINDOW >> menu.txt;"
            " else echo NOWINDOW >> menu.txt; fi\n"
            "exit 7\n";
  }
  fs::permissions(directory / "MENU.EXE", fs::perms::owner_all);
  start();
  playUntilTheGame();
  // The frame of the playfield, as the headless driver draws it.
  const std::optional<DumpedScreen> play = headlessScreen(
      "key Space\nkey Space\ntype N\nkey Enter\ntype ADA\nkey Enter\ntype 7\nkey Enter\n"
      "+300 screen screen.txt\n");
  ASSERT_TRUE(play);
  const std::optional<Picture> picture = shot();
  ASSERT_TRUE(picture);
  const Picture expected =
      renderScreen(play->view(), consoleFont(), FramePhases{}, picture->width, picture->height);
  const PictureLayout layout = pictureLayout(40, picture->width, picture->height);
  int frameCells = 0;
  for (int row = 0; row < kScreenRows; ++row) {
    for (int column = 0; column < 40; ++column) {
      const std::uint8_t code = play->cells[static_cast<std::size_t>(row * 40 + column)].code;
      if (code != 201 && code != 205 && code != 187 && code != 186 && code != 200 && code != 188)
        continue;
      ++frameCells;
      EXPECT_EQ(cellPixels(*picture, layout, row, column),
                cellPixels(expected, layout, row, column))
          << "frame cell " << row + 1 << "," << column + 1;
    }
  }
  EXPECT_GT(frameCells, 100);
  const auto corner = cellPixels(*picture, layout, 0, 0);
  EXPECT_GT(std::count(corner.begin(), corner.end(), 0x0000AAu) +
                std::count(corner.begin(), corner.end(), 0x5555FFu),
            8)
      << "the frame is not blue";
  for (int i = 0; i < 6; ++i)
    keys(i % 2 == 0 ? "Up F1 KP_Up F1" : "Down F1 KP_Down");
  ASSERT_TRUE(waitFor("PLAY AGAIN (Y OR N)?", 150s)) << lastScreen();
  EXPECT_TRUE(last_.has("YOUR SCORE, ADA, WAS")) << lastScreen();
  type("N");
  keys("Return");
  const std::optional<int> code = game_->wait(30s);
  ASSERT_TRUE(code) << "the game did not end";
  EXPECT_EQ(*code, 7) << "MENU.EXE's exit code";
  std::ifstream menu(directory / "menu.txt");
  std::stringstream recorded;
  recorded << menu.rdbuf();
  EXPECT_EQ(recorded.str(), "ARGS 0\n0\nNOWINDOW\n");
}

// A game played in the window with --record replays headless to the same
// closing screen and score file.
TEST_F(WindowGame, RecordedGameReplaysHeadlessToTheSameEnd) {
  { std::ofstream(directory / "MENU.EXE") << "#!/bin/sh\nexit 0\n"; }
  fs::permissions(directory / "MENU.EXE", fs::perms::owner_all);
  fs::remove(directory / "SKORAX.DAT");
  start({"--record", "game.rec"});
  playUntilTheGame();
  for (int i = 0; i < 6; ++i)
    keys(i % 2 == 0 ? "Up F1" : "Down F1");
  ASSERT_TRUE(waitFor("PLAY AGAIN (Y OR N)?", 150s)) << lastScreen();
  const ScreenText live = last_;
  type("N");
  keys("Return");
  const std::optional<int> code = game_->wait(30s);
  ASSERT_TRUE(code) << "the game did not end";
  EXPECT_EQ(*code, 0);

  std::ifstream in(directory / "game.rec");
  std::string recording((std::istreambuf_iterator<char>(in)), {});
  ASSERT_TRUE(recording.starts_with("# vorpax recording made by vorpax-window on ")) << recording;
  // Without its last two keys (N and Enter) it stops at the closing screen.
  for (int line = 0; line < 2; ++line)
    recording.erase(recording.rfind('\n', recording.size() - 2) + 1);
  support::HeadlessDirectory headless;
  headless.write("closing.rec", recording);
  const support::ProcessResult result =
      headless.run({"--script", "closing.rec", "--screen", "end.txt"});
  ASSERT_EQ(result.exitCode, 3) << result.errors;
  const std::optional<std::string> dump = headless.read("end.txt");
  ASSERT_TRUE(dump);
  const std::vector<std::string> rows = support::dumpLines(*dump);
  ASSERT_EQ(rows.size(), 51u);
  int compared = 0;
  for (int row = 1; row <= kScreenRows; ++row) {
    const std::string& expected = rows[static_cast<std::size_t>(row)];
    if (expected.find_first_not_of(" 0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ,.-()?") !=
        std::string::npos)
      continue;  // rows the window's text reading cannot tell glyph for glyph
    // The one '_' such a row can show is the line cursor, which the dump has not.
    std::string shown = live.rows[static_cast<std::size_t>(row - 1)];
    std::replace(shown.begin(), shown.end(), '_', ' ');
    EXPECT_EQ(shown, expected) << "row " << row;
    ++compared;
  }
  EXPECT_GT(compared, 15);
  std::ifstream liveScores(directory / "SKORAX.DAT", std::ios::binary);
  const std::string liveFile((std::istreambuf_iterator<char>(liveScores)), {});
  EXPECT_EQ(headless.read("SKORAX.DAT").value_or(""), liveFile);
}

// Alt with digits on the keypad types the character of their code at Alt's
// release, whatever Shift does meanwhile: 86 with Shift held over its last
// digit, 88 with Shift pressed and let go between its digits (which typed 8,
// a Backspace, when Shift lost the digits before it). The keypad's keys are
// named as they are without NumLock, so that xdotool adds no Shift of its own.
TEST_F(WindowGame, AltCodesOnTheKeypadGoOnPastShift) {
  start();
  ASSERT_TRUE(waitFor("PRESS ANY KEY TO CONTINUE")) << lastScreen();
  keys("space");
  ASSERT_TRUE(waitFor("Press space bar to continue")) << lastScreen();
  keys("space");
  ASSERT_TRUE(waitFor("DO YOU WANT INSTRUCTIONS?")) << lastScreen();
  type("N");
  keys("Return");
  ASSERT_TRUE(waitFor("YOUR NAME PLEASE")) << lastScreen();
  type("Q");
  const std::string window = " --window " + windowId_ + " ";
  x("xdotool keydown" + window + "Alt_L key" + window + "KP_Up keydown" + window + "Shift_L key" +
    window + "KP_Right keyup" + window + "Shift_L keyup" + window + "Alt_L");
  x("xdotool keydown" + window + "Alt_L key" + window + "KP_Up keydown" + window + "Shift_L keyup" +
    window + "Shift_L key" + window + "KP_Up keyup" + window + "Alt_L");
  EXPECT_TRUE(waitFor("QVX")) << lastScreen();
}

// In play, Pause holds the game as a PC did: the fuel stands still for 3 s,
// the window says it is paused, and the key that goes on is not the game's;
// play goes on after it. A window that loses the focus holds it the same
// way until the focus comes back.
TEST_F(WindowGame, PauseAndALostFocusHoldTheGameUntilAKeyAndTheFocus) {
  start();
  playUntilTheGame();
  ASSERT_TRUE(waitForFuelOtherThan("")) << lastScreen();
  keys("Pause");
  ASSERT_TRUE(waitForTitle("vorpax (paused)")) << title();
  ASSERT_TRUE(waitFor("PAUSED")) << lastScreen();
  EXPECT_TRUE(last_.has("Any key goes on")) << lastScreen();
  const std::string held = fuel();
  ASSERT_FALSE(held.empty()) << lastScreen();
  std::this_thread::sleep_for(3s);
  EXPECT_EQ(fuel(), held) << "the fuel burned while paused";
  // Escape goes on; had it reached the game, it would wait in its key queue
  // for the play-again answer.
  keys("Escape");
  ASSERT_TRUE(waitForTitle("vorpax")) << title();
  EXPECT_TRUE(waitForFuelOtherThan(held)) << "play did not go on";
  EXPECT_FALSE(last_.has("PAUSED")) << lastScreen();

  // Focused, then the focus taken away (to the root window).
  x("xdotool windowfocus --sync " + windowId_);
  ASSERT_TRUE(support::focusTheRootWindow(server.display()));
  ASSERT_TRUE(waitForTitle("vorpax (paused)")) << title();
  ASSERT_TRUE(waitFor("PAUSED")) << lastScreen();
  EXPECT_FALSE(last_.has("Any key goes on")) << lastScreen();
  const std::string unfocused = fuel();
  std::this_thread::sleep_for(3s);
  EXPECT_EQ(fuel(), unfocused) << "the fuel burned without the focus";
  x("xdotool windowfocus --sync " + windowId_);
  ASSERT_TRUE(waitForTitle("vorpax")) << title();
  EXPECT_TRUE(waitForFuelOtherThan(unfocused)) << "play did not go on";
  closeWindow();
  EXPECT_EQ(game_->wait(20s), std::optional<int>(0));
}

// F11 shows the page of the window's keys over the game; the key that
// closes it is not the game's: the credits still wait after it.
TEST_F(WindowGame, F11ShowsTheWindowsKeysUntilTheNextKey) {
  start();
  ASSERT_TRUE(waitFor("PRESS ANY KEY TO CONTINUE")) << lastScreen();
  keys("F11");
  ASSERT_TRUE(waitFor("THE WINDOW'S OWN KEYS")) << lastScreen();
  EXPECT_TRUE(last_.has("Sound level 10 of 10")) << lastScreen();
  EXPECT_EQ(title(), "vorpax (paused)");
  keys("ctrl+F8");
  ASSERT_TRUE(waitFor("Sound off")) << lastScreen();
  keys("space");
  ASSERT_TRUE(waitFor("PRESS ANY KEY TO CONTINUE")) << lastScreen();
  EXPECT_FALSE(last_.has("THE WINDOW'S OWN KEYS")) << lastScreen();
  EXPECT_EQ(title(), "vorpax");
  // The mute is kept for the next start, in the settings of the test's own.
  std::ifstream settings(config.path() / "vorpax" / "window.conf");
  const std::string kept((std::istreambuf_iterator<char>(settings)), {});
  EXPECT_NE(kept.find("muted=1"), std::string::npos) << kept;
}

struct VolumeCase {
  const char* name;
  const char* keys;  // typed at the credits, before the banner's beep
  int level;         // 0 for no sound
};

class WindowVolume : public WindowGame, public ::testing::WithParamInterface<VolumeCase> {};

// The volume keys set the speaker's level in steps of 3 dB: the banner's beep
// in SDL's disk driver's samples has the level's peak, none when muted.
TEST_P(WindowVolume, TheBannersBeepSoundsAtTheLevelSet) {
  const VolumeCase& c = GetParam();
  const fs::path samples = logs.path() / "samples.raw";
  environment["SDL_AUDIODRIVER"] = "disk";
  environment["SDL_DISKAUDIOFILE"] = samples.string();
  start();
  ASSERT_TRUE(waitFor("PRESS ANY KEY TO CONTINUE")) << lastScreen();
  if (c.keys[0] != '\0') keys(c.keys);
  keys("space");
  ASSERT_TRUE(waitFor("Press space bar to continue")) << lastScreen();
  // The beep (about a third of a second) and the silence after it.
  std::this_thread::sleep_for(1s);
  closeWindow();
  ASSERT_TRUE(game_->wait(20s));
  std::ifstream in(samples, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  ASSERT_GT(bytes.size(), 44100u) << "the disk driver wrote no beep";
  int peak = 0;
  std::size_t sounding = 0;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto value = static_cast<std::int16_t>(static_cast<unsigned char>(bytes[i]) |
                                                 static_cast<unsigned char>(bytes[i + 1]) << 8);
    peak = std::max(peak, std::abs(static_cast<int>(value)));
    sounding += value != 0 ? 1 : 0;
  }
  const double expected = c.level == 0 ? 0.0 : 5000.0 * std::pow(2.0, (c.level - 10) / 2.0);
  EXPECT_NEAR(peak, expected, 1.0) << c.keys;
  if (c.level > 0) {
    EXPECT_GT(sounding, 4410u) << "the beep is shorter than 0.1 s";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Steps, WindowVolume,
    ::testing::Values(VolumeCase{"AsMade", "", 10},
                      VolumeCase{"DownAndUpAgain", "ctrl+F9 ctrl+F9 ctrl+F9 ctrl+F10", 8},
                      VolumeCase{"SevenStepsDown",
                                 "ctrl+F9 ctrl+F9 ctrl+F9 ctrl+F9 ctrl+F9 "
                                 "ctrl+F9 ctrl+F9",
                                 3},
                      VolumeCase{"Muted", "ctrl+F8", 0},
                      VolumeCase{"MutedAndBack", "ctrl+F9 ctrl+F8 ctrl+F8", 9}),
    [](const ::testing::TestParamInfo<VolumeCase>& info) { return std::string(info.param.name); });

enum class Moment { Credits, Question, Play };
// Closed as a window manager closes it; destroyed by another client (also
// just after moving it, so that the move's news reaches the game only once
// the window is gone) or with the game's connection killed by the server:
// neither asks the game, the server takes the window away; or a signal.
enum class Way { CloseWindow, DestroyFromOutside, MoveAndDestroy, KillClient, Signal };

struct EndCase {
  const char* name;
  Moment moment;
  Way way;
  int signal;
  int exitCode;
};

class EndedGame : public WindowGame, public ::testing::WithParamInterface<EndCase> {};

// Closing the window, destroying it from outside (or killing its connection)
// or a signal ends the run at once with its exit code, saying nothing; the
// score file keeps its contents and no temporary file is left.
TEST_P(EndedGame, EndsAtOnceLeavingTheFilesAsTheyWere) {
  const EndCase& c = GetParam();
  start();
  if (c.moment == Moment::Play) {
    playUntilTheGame();
    keys("Up F1");
  } else {
    ASSERT_TRUE(waitFor("PRESS ANY KEY TO CONTINUE")) << lastScreen();
    if (c.moment == Moment::Question) {
      keys("space");
      ASSERT_TRUE(waitFor("Press space bar to continue")) << lastScreen();
      keys("space");
      ASSERT_TRUE(waitFor("DO YOU WANT INSTRUCTIONS?")) << lastScreen();
      type("ye");
    }
  }
  if (c.way == Way::CloseWindow) {
    closeWindow();
  } else if (c.way == Way::DestroyFromOutside) {
    x("xdotool windowclose " + windowId_);
  } else if (c.way == Way::MoveAndDestroy) {
    x("xdotool windowmove " + windowId_ + " 10 20 windowclose " + windowId_);
  } else if (c.way == Way::KillClient) {
    ASSERT_TRUE(support::killWindowsClient(server.display(), std::stoul(windowId_)));
  } else {
    ::kill(game_->pid(), c.signal);
  }
  const std::optional<int> code = game_->wait(20s);
  ASSERT_TRUE(code) << "the game did not end";
  EXPECT_EQ(*code, c.exitCode);
  EXPECT_EQ(directoryFiles(), std::vector<std::string>{"SKORAX.DAT"});
  std::ifstream scores(directory / "SKORAX.DAT");
  std::string line;
  std::getline(scores, line);
  EXPECT_EQ(line + "\n", kScores);
  std::ifstream errors(logs.path() / "errors.txt");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(errors), {}), "");
}

INSTANTIATE_TEST_SUITE_P(
    Ways, EndedGame,
    ::testing::Values(
        EndCase{"ClosedAtTheCredits", Moment::Credits, Way::CloseWindow, 0, 0},
        EndCase{"ClosedAtAQuestion", Moment::Question, Way::CloseWindow, 0, 0},
        EndCase{"ClosedInPlay", Moment::Play, Way::CloseWindow, 0, 0},
        EndCase{"DestroyedAtTheCredits", Moment::Credits, Way::DestroyFromOutside, 0, 0},
        EndCase{"DestroyedAtAQuestion", Moment::Question, Way::DestroyFromOutside, 0, 0},
        EndCase{"DestroyedInPlay", Moment::Play, Way::DestroyFromOutside, 0, 0},
        EndCase{"DestroyedJustAfterAMoveInPlay", Moment::Play, Way::MoveAndDestroy, 0, 0},
        EndCase{"ClientKilledAtAQuestion", Moment::Question, Way::KillClient, 0, 0},
        EndCase{"ClientKilledInPlay", Moment::Play, Way::KillClient, 0, 0},
        EndCase{"SigtermInPlay", Moment::Play, Way::Signal, SIGTERM, 143},
        EndCase{"SigintAtAQuestion", Moment::Question, Way::Signal, SIGINT, 130},
        EndCase{"SighupAtTheCredits", Moment::Credits, Way::Signal, SIGHUP, 129}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vorpax
