#pragma once
// A console on headless stand-ins for the screens around play (as
// support::HeadlessConsole, with a speaker that can be watched): keys are typed
// when the program waits for one (or pushed into the key queue at once), the
// speaker's requests are recorded, and every test runs in a fresh current
// directory of its own, where the score file lands.

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "console/console.h"
#include "headless/headless_platform.h"
#include "pc/key_codes.h"
#include "play/game_state.h"
#include "posix/posix_files.h"
#include "support/headless_console.h"

namespace vorpax::testing {

// A key that produces the character `code` (the scan code is never a trap key's).
constexpr KeyEvent charKey(std::uint8_t code) {
  return characterKey(code == 13 ? makeCode::kEnter : code == 27 ? makeCode::kEscape : 0x1E, code);
}
inline constexpr KeyEvent kEnter = characterKey(makeCode::kEnter, 13);
inline constexpr KeyEvent kEscape = characterKey(makeCode::kEscape, 27);
inline constexpr KeyEvent kSpace = characterKey(makeCode::kSpace, 32);
inline constexpr KeyEvent kCtrlT = characterKey(0x14, 20);
inline constexpr KeyEvent kF1 = functionKey(makeCode::kF1);
inline constexpr KeyEvent kCursorDown = functionKey(makeCode::kDown);

// Records the speaker's requests and lets a test look at the screen at a beep.
class WatchingSpeaker final : public Speaker {
 public:
  void toneStarted(std::uint64_t step, std::uint16_t divisor, std::uint16_t steps) override {
    log.toneStarted(step, divisor, steps);
  }
  void speakerOff(std::uint64_t step) override { log.speakerOff(step); }
  void soundStopped(std::uint64_t step) override { log.soundStopped(step); }
  void bell(std::uint64_t step) override {
    log.bell(step);
    if (onBell) onBell();
  }
  int beeps() const {
    int n = 0;
    for (const SoundEvent& e : log.events)
      n += e.kind == SoundEvent::Kind::Beep;
    return n;
  }

  RecordingSpeaker log;
  std::function<void()> onBell;
};

class FlowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::string pattern = (std::filesystem::temp_directory_path() / "vorpax-flow-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    directory = pattern;
    ASSERT_EQ(::chdir(directory.c_str()), 0);
  }
  void TearDown() override {
    if (previous >= 0) {
      EXPECT_EQ(::fchdir(previous), 0);
      ::close(previous);
    }
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
  }

  // The screen as the banner leaves it: 40 columns, colour 9 on 0.
  void bannerScreen() {
    setWidth(console.screen, 40);
    setColour(console.screen, 9, 0);
  }

  // Keys typed when the program next waits for one, in order.
  void type(const KeyEvent& key) { pacer.pressWhenIdle(key); }
  void type(char c) { type(charKey(static_cast<std::uint8_t>(c))); }
  void type(const std::string& characters) {
    for (char c : characters)
      type(charKey(static_cast<std::uint8_t>(c)));
  }
  void typeLine(const std::string& characters) {
    type(characters);
    type(kEnter);
  }
  // A key in the key queue now, as if typed ahead.
  void typeAhead(const KeyEvent& key) { console.keyboard.keyDown(key); }
  void typeAhead(char c) { typeAhead(charKey(static_cast<std::uint8_t>(c))); }
  void typeAhead(const std::string& characters) {
    for (char c : characters)
      typeAhead(charKey(static_cast<std::uint8_t>(c)));
  }
  std::size_t keysWaiting() {
    std::lock_guard lock(console.keyboard.queueMutex);
    return console.keyboard.queue.size();
  }

  const Cell& cell(int row, int column) const { return cellAt(console.screen, row, column); }
  Text row(int r) const { return rowText(console.screen, r); }
  // The codes of row r from `column` on, `length` of them.
  Text text(int r, int column, int length) const {
    return row(r).substr(static_cast<std::size_t>(column - 1), static_cast<std::size_t>(length));
  }
  static Text trimRight(Text t) {
    t.erase(t.find_last_not_of(' ') + 1);
    return t;
  }
  // Row r without its trailing blanks.
  Text trimmed(int r) const { return trimRight(row(r)); }
  bool blankRow(int r) const { return trimmed(r).empty(); }

  static std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "<missing>";
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  static void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  }

  PosixFiles files;  // the score file is real, in the test's own directory
  Keyboard keyboard;
  HeadlessPlatform headless{keyboard, &files};
  CountingDisplay& display = headless.display;
  WatchingSpeaker speaker;
  ScriptedPacer& pacer = headless.pacer;
  Console console{Platform{display, speaker, pacer, files, *headless.system, headless}, keyboard};
  GameState state;
  Game game{console, state};

  int previous = -1;
  std::string directory;
};

}  // namespace vorpax::testing
