// The live game end to end: build/vorpax runs in a tmux pane of 80 x 25, keys
// are typed with send-keys and the screen is read with capture-pane. ./test
// installs tmux; each test's directory and tmux socket are gone after it.

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/headless_process.h"
#include "support/shell.h"
#include "support/temporary_directory.h"

namespace vorpax {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using support::runShell;
using support::shellQuoted;

fs::path gamePath() {
  const char* dir = std::getenv("VORPAX_BUILD_DIR");
  return fs::path(dir != nullptr ? dir : "build") / "vorpax";
}

bool haveTmux() {
  int status = 0;
  runShell("command -v tmux >/dev/null 2>&1", &status);
  return status == 0;
}

// A tmux server of its own, with one pane running `command` in `directory`.
// Its socket is in that directory; the server and the socket go with the object.
class TmuxPane {
 public:
  TmuxPane(const std::string& command, const fs::path& directory, int columns = 80, int rows = 25)
      : socket_((directory / "tmux.socket").string()) {
    runShell(tmux("-f /dev/null new-session -d -x " + std::to_string(columns) + " -y " +
                  std::to_string(rows) + " -s game -c " + shellQuoted(directory.string()) + " " +
                  shellQuoted(command)));
  }
  ~TmuxPane() {
    runShell(tmux("kill-server") + " 2>/dev/null");
    std::error_code ignored;
    fs::remove(socket_, ignored);  // the server leaves it
  }
  TmuxPane(const TmuxPane&) = delete;
  TmuxPane& operator=(const TmuxPane&) = delete;

  std::string screen(bool withColours = false) {
    return runShell(tmux(std::string("capture-pane -p ") + (withColours ? "-e " : "") + "-t game"));
  }
  // Waits until the screen shows the text; false after the timeout.
  bool waitFor(const std::string& text, std::chrono::seconds timeout = 15s) {
    return waitUntil([&] { return screen().find(text) != std::string::npos; }, timeout);
  }
  bool waitUntil(const std::function<bool()>& condition, std::chrono::seconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
      if (condition()) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }
  void keys(const std::string& keys) { runShell(tmux("send-keys -t game " + keys)); }
  void resize(int columns, int rows) {
    runShell(tmux("resize-window -t game -x " + std::to_string(columns) + " -y " +
                  std::to_string(rows)));
  }
  void text(const std::string& text) {
    runShell(tmux("send-keys -t game -l " + shellQuoted(text)));
  }
  // "COLUMNSxROWS" of the pane.
  std::string size() {
    std::string size = runShell(tmux("display -p -t game '#{pane_width}x#{pane_height}'"));
    while (!size.empty() && size.back() == '\n')
      size.pop_back();
    return size;
  }

  // The game's process id: the child of the pane's shell.
  pid_t gamePid() {
    const std::string shell = runShell(tmux("list-panes -t game -F '#{pane_pid}'"));
    const pid_t parent = static_cast<pid_t>(std::atol(shell.c_str()));
    for (const auto& entry : fs::directory_iterator("/proc")) {
      std::ifstream stat(entry.path() / "stat");
      std::string line;
      if (!std::getline(stat, line)) continue;
      // pid (comm) state ppid ...; comm may hold blanks, so read after the last ')'.
      std::istringstream rest(line.substr(line.rfind(')') + 2));
      char state;
      pid_t ppid = 0;
      rest >> state >> ppid;
      if (ppid == parent && line.find("(vorpax)") != std::string::npos) {
        return static_cast<pid_t>(std::atol(entry.path().filename().c_str()));
      }
    }
    return 0;
  }

 private:
  std::string tmux(const std::string& arguments) const {
    return "env -u TMUX tmux -S " + shellQuoted(socket_) + " " +
           arguments;  // also from inside a tmux
  }
  std::string socket_;
};

// The words of `stty -a` as the pane shows them.
std::vector<std::string> words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> result;
  std::string word;
  while (in >> word) {
    if (!word.empty() && word.back() == ';') word.pop_back();
    result.push_back(word);
  }
  return result;
}

bool has(const std::vector<std::string>& list, const std::string& word) {
  return std::find(list.begin(), list.end(), word) != list.end();
}

class LiveGame : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(haveTmux()) << "tmux is not installed (./test installs it)";
    ASSERT_TRUE(fs::exists(gamePath())) << gamePath() << " is not built";
  }

  // The game, then its exit code and the terminal's modes, in the pane.
  std::string gameThenModes() const {
    return "SDL_AUDIODRIVER=dummy " + shellQuoted(fs::absolute(gamePath()).string()) +
           "; echo \"EXIT=$?\"; stty -a; exec sleep 600";
  }

  support::TemporaryDirectory scratch{"vorpax-e2e"};  // where the game runs
  const fs::path& directory = scratch.path();
};

TEST_F(LiveGame, ShowsTheCreditsThenTheBannerThenTheQuestion) {
  TmuxPane pane(gameThenModes(), directory);
  ASSERT_TRUE(pane.waitFor("PRESS ANY KEY TO CONTINUE")) << pane.screen();
  EXPECT_NE(pane.screen().find("LAKEVIEW HOBBY SOFTWARE CIRCLE"), std::string::npos);
  pane.keys("x");
  ASSERT_TRUE(pane.waitFor("Press space bar to continue...")) << pane.screen();
  pane.keys("Enter");  // ignored: only space or Escape go on
  pane.keys("Space");
  ASSERT_TRUE(pane.waitFor("DO YOU WANT INSTRUCTIONS?")) << pane.screen();
}

// The credits' "LHSC" blinks, and goes on blinking while the game waits for a key.
TEST_F(LiveGame, BlinkGoesOnWhileTheGameWaits) {
  TmuxPane pane(gameThenModes(), directory);
  ASSERT_TRUE(pane.waitFor("PRESS ANY KEY TO CONTINUE"));
  auto blinkRow = [&] {
    std::istringstream lines(pane.screen(true));
    std::string line;
    for (int row = 1; row <= 5 && std::getline(lines, line); ++row) {
    }
    return line;
  };
  const std::string first = blinkRow();
  ASSERT_NE(first.find("LHSC"), std::string::npos) << first;
  EXPECT_TRUE(pane.waitUntil([&] { return blinkRow() != first; }, 5s)) << "no blink";
  const std::string second = blinkRow();
  EXPECT_TRUE(pane.waitUntil([&] { return blinkRow() == first; }, 5s)) << "blinked only once";
  EXPECT_NE(second, first);
}

// Where the game is when the signal comes.
enum class Moment { Credits, Question, Play };

struct KillCase {
  const char* name;
  int signal;
  Moment moment;
};

class KilledGame : public LiveGame, public ::testing::WithParamInterface<KillCase> {};

TEST_P(KilledGame, LeavesTheTerminalAsItWas) {
  const KillCase& c = GetParam();
  TmuxPane pane(gameThenModes(), directory);
  ASSERT_TRUE(pane.waitFor("PRESS ANY KEY TO CONTINUE"));
  if (c.moment != Moment::Credits) {
    pane.keys("Space");
    ASSERT_TRUE(pane.waitFor("Press space bar to continue..."));
    pane.keys("Space");
    ASSERT_TRUE(pane.waitFor("DO YOU WANT INSTRUCTIONS?"));
  }
  if (c.moment == Moment::Play) {
    pane.text("n");
    pane.keys("Enter");
    ASSERT_TRUE(pane.waitFor("YOUR NAME PLEASE"));
    pane.text("KIL");
    pane.keys("Enter");
    ASSERT_TRUE(pane.waitFor("YOUR LAST SCORE"));
    pane.text("1");
    pane.keys("Enter");
    ASSERT_TRUE(pane.waitFor("SCORE:")) << pane.screen();
    pane.keys("Up F1");  // killed in the middle of a pass, a handler or a tone
  }
  const pid_t pid = pane.gamePid();
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, c.signal), 0);
  ASSERT_TRUE(pane.waitFor("EXIT=" + std::to_string(128 + c.signal))) << pane.screen();
  ASSERT_TRUE(pane.waitFor("speed")) << pane.screen();
  const std::vector<std::string> modes = words(pane.screen());
  for (const char* mode : {"icanon", "echo", "isig", "icrnl", "ixon", "opost"}) {
    EXPECT_TRUE(has(modes, mode)) << mode << " not back:\n" << pane.screen();
  }
  EXPECT_EQ(pane.screen().find("PRESS ANY KEY"), std::string::npos) << "alternate screen not left";
  EXPECT_EQ(pane.screen().find("FUEL:"), std::string::npos) << "alternate screen not left";
}

// Every catchable signal that ends a process, each at one of the moments.
INSTANTIATE_TEST_SUITE_P(
    Signals, KilledGame,
    ::testing::Values(
        KillCase{"Sigterm", SIGTERM, Moment::Play}, KillCase{"Sighup", SIGHUP, Moment::Credits},
        KillCase{"Sigint", SIGINT, Moment::Question}, KillCase{"Sigquit", SIGQUIT, Moment::Play},
        KillCase{"Sigsegv", SIGSEGV, Moment::Credits}, KillCase{"Sigbus", SIGBUS, Moment::Question},
        KillCase{"Sigfpe", SIGFPE, Moment::Play}, KillCase{"Sigill", SIGILL, Moment::Credits},
        KillCase{"Sigabrt", SIGABRT, Moment::Question}, KillCase{"Sigtrap", SIGTRAP, Moment::Play},
        KillCase{"Sigsys", SIGSYS, Moment::Credits}, KillCase{"Sigusr1", SIGUSR1, Moment::Question},
        KillCase{"Sigusr2", SIGUSR2, Moment::Play}, KillCase{"Sigalrm", SIGALRM, Moment::Credits},
        KillCase{"Sigvtalrm", SIGVTALRM, Moment::Question},
        KillCase{"Sigprof", SIGPROF, Moment::Play}, KillCase{"Sigxcpu", SIGXCPU, Moment::Credits},
        KillCase{"Sigxfsz", SIGXFSZ, Moment::Question}, KillCase{"Sigpipe", SIGPIPE, Moment::Play},
        KillCase{"Sigio", SIGIO, Moment::Credits}, KillCase{"Sigpwr", SIGPWR, Moment::Question},
        KillCase{"Sigstkflt", SIGSTKFLT, Moment::Play}),
    [](const ::testing::TestParamInfo<KillCase>& info) { return std::string(info.param.name); });

TEST(LiveGameStart, RefusesToRunWithoutATerminal) {
  ASSERT_TRUE(fs::exists(gamePath())) << gamePath() << " is not built";
  int status = 0;
  const std::string output =
      runShell(shellQuoted(gamePath().string()) + " </dev/null 2>&1", &status);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
  EXPECT_NE(output.find("terminal"), std::string::npos) << output;
}

// The glyphs of a line from code point `first` on, `count` of them, blanks
// trimmed at the right (tmux trims them from captured lines).
std::string glyphs(const std::string& line, int first, int count) {
  std::string out;
  int index = 0;
  for (std::size_t i = 0; i < line.size();) {
    std::size_t length = 1;
    const auto lead = static_cast<unsigned char>(line[i]);
    if (lead >= 0xF0)
      length = 4;
    else if (lead >= 0xE0)
      length = 3;
    else if (lead >= 0xC0)
      length = 2;
    if (index >= first && index < first + count) out += line.substr(i, length);
    i += length;
    ++index;
  }
  while (!out.empty() && out.back() == ' ')
    out.pop_back();
  return out;
}

// The same keys through the headless driver and the live game in a pane give
// the same screens: the banner, the question, the instructions page.
TEST_F(LiveGame, PaneMatchesTheHeadlessDumpForTheSameKeys) {
  support::HeadlessDirectory headless;
  headless.write("keys.txt",
                 "key Space\nscreen banner.txt\nkey Space\nscreen question.txt\n"
                 "type yes\nkey Enter\nscreen page.txt\n");
  ASSERT_EQ(headless.run({"--script", "keys.txt"}).exitCode, 3);

  TmuxPane pane(gameThenModes(), directory);
  // The 40 columns of the screen stand centred in the 80-column pane.
  auto expectPaneShows = [&](const std::string& file) {
    auto dump = headless.read(file);
    ASSERT_TRUE(dump) << file;
    const std::vector<std::string> rows = support::dumpLines(*dump);
    ASSERT_EQ(rows.size(), 51u);
    std::vector<std::string> shown;
    std::istringstream lines(pane.screen());
    for (std::string line; std::getline(lines, line);)
      shown.push_back(line);
    shown.resize(25);
    for (int row = 1; row <= 25; ++row) {
      std::string expected = rows[static_cast<std::size_t>(row)];
      while (!expected.empty() && expected.back() == ' ')
        expected.pop_back();
      EXPECT_EQ(glyphs(shown[static_cast<std::size_t>(row - 1)], 20, 40), expected)
          << file << " row " << row;
    }
  };
  ASSERT_TRUE(pane.waitFor("PRESS ANY KEY TO CONTINUE"));
  pane.keys("Space");
  ASSERT_TRUE(pane.waitFor("Press space bar to continue..."));
  expectPaneShows("banner.txt");
  pane.keys("Space");
  ASSERT_TRUE(pane.waitFor("DO YOU WANT INSTRUCTIONS?"));
  expectPaneShows("question.txt");
  pane.text("yes");
  pane.keys("Enter");
  ASSERT_TRUE(pane.waitFor("Press any key to start game...")) << pane.screen();
  expectPaneShows("page.txt");
}

// The number after `label` on the screen, or -1 when it is not there.
int readout(const std::string& screen, const std::string& label) {
  const std::size_t at = screen.find(label);
  if (at == std::string::npos) return -1;
  return std::atoi(screen.c_str() + at + label.size());
}

// Play in a pane shrunk to 60 x 20: the notice, and the game held meanwhile
// (its fuel, which burns about five units a second, stands still, and the keys
// typed are dropped); grown back, play goes on where it was.
TEST_F(LiveGame, TooSmallPaneHoldsPlayUntilItGrowsBack) {
  TmuxPane pane(gameThenModes(), directory);
  ASSERT_TRUE(pane.waitFor("PRESS ANY KEY TO CONTINUE"));
  pane.keys("Space");
  ASSERT_TRUE(pane.waitFor("Press space bar to continue..."));
  pane.keys("Space");
  ASSERT_TRUE(pane.waitFor("DO YOU WANT INSTRUCTIONS?"));
  pane.text("n");
  pane.keys("Enter");
  ASSERT_TRUE(pane.waitFor("YOUR NAME PLEASE"));
  pane.text("HLD");
  pane.keys("Enter");
  ASSERT_TRUE(pane.waitFor("YOUR LAST SCORE"));
  pane.text("1");
  pane.keys("Enter");
  ASSERT_TRUE(pane.waitFor("FUEL:")) << pane.screen();
  const std::string before = pane.screen();
  pane.resize(60, 20);
  const int fuelBefore = readout(before, "FUEL:");
  const int scoreBefore = readout(before, "SCORE:");
  ASSERT_GT(fuelBefore, 20) << before;
  ASSERT_TRUE(pane.waitFor("Please enlarge the terminal")) << pane.screen();
  EXPECT_NE(pane.screen().find("40 x 23 (now 60 x 20)."), std::string::npos) << pane.screen();
  for (int i = 0; i < 8; ++i) {
    pane.keys("F1");  // fire: dropped, so the score cannot change
    std::this_thread::sleep_for(500ms);
  }
  pane.resize(80, 25);
  ASSERT_TRUE(pane.waitFor("FUEL:")) << pane.screen();
  const std::string after = pane.screen();
  const int fuelAfter = readout(after, "FUEL:");
  EXPECT_LE(fuelBefore - fuelAfter, 3) << "play went on while held:\n" << before << after;
  EXPECT_GE(fuelBefore, fuelAfter);
  EXPECT_EQ(readout(after, "SCORE:"), scoreBefore) << after;
  EXPECT_TRUE(pane.waitUntil([&] { return readout(pane.screen(), "FUEL:") < fuelAfter; }, 5s))
      << "play did not go on:\n"
      << pane.screen();
}

// A pane of 80 x 23 (an 80 x 24 terminal under tmux's status line) shows every
// screen: the credits, and the instructions page down to its last row.
TEST_F(LiveGame, PaneOfTwentyThreeRowsShowsTheScreens) {
  TmuxPane pane(gameThenModes(), directory);
  pane.resize(80, 23);
  ASSERT_TRUE(pane.waitFor("PRESS ANY KEY TO CONTINUE")) << pane.screen();
  EXPECT_NE(pane.screen().find("LAKEVIEW HOBBY SOFTWARE CIRCLE"), std::string::npos);
  pane.keys("Space");
  ASSERT_TRUE(pane.waitFor("Press space bar to continue...")) << pane.screen();
  pane.keys("Space");
  ASSERT_TRUE(pane.waitFor("DO YOU WANT INSTRUCTIONS?")) << pane.screen();
  pane.text("yes");
  pane.keys("Enter");
  ASSERT_TRUE(pane.waitFor("Press any key to start game...")) << pane.screen();
  EXPECT_NE(pane.screen().find("Good hunting"), std::string::npos) << pane.screen();
}

std::string trimmedRight(std::string text) {
  while (!text.empty() && text.back() == ' ')
    text.pop_back();
  return text;
}

// Whether a dump row holds something: a glyph other than a blank, or a
// background other than black.
bool dumpRowHoldsSomething(const std::vector<std::string>& dump, int row) {
  if (!trimmedRight(dump[static_cast<std::size_t>(row)]).empty() &&
      dump[static_cast<std::size_t>(row)].find_first_not_of(" \u00a0") != std::string::npos) {
    return true;
  }
  const std::string& attributes = dump[static_cast<std::size_t>(25 + row)];
  for (std::size_t i = 0; i < attributes.size(); i += 2) {
    const int high = attributes[i] <= '9' ? attributes[i] - '0' : attributes[i] - 'A' + 10;
    if ((high & 7) != 0) return true;
  }
  return false;
}

struct PaneSize {
  const char* name;
  int columns;
  int rows;
};

class PaneSizes : public LiveGame, public ::testing::WithParamInterface<PaneSize> {};

// The whole run in panes of the sizes terminals open at: every screen at a
// wait shows, centred, consecutive rows of the headless dump for the same keys,
// and those rows hold all there is on the screen and the cursor's row (the
// instructions page, one row too tall for 23 rows, keeps its last row).
TEST_P(PaneSizes, WholeRunShowsEveryWaitAsTheHeadlessDumpDoes) {
  const PaneSize size = GetParam();
  support::HeadlessDirectory headless;
  headless.write("keys.txt",
                 "screen credits.txt\nkey Space\nscreen banner.txt\nkey Space\n"
                 "screen question.txt\ntype yes\nkey Enter\nscreen page.txt\nkey Space\n"
                 "screen name.txt\ntype ACE\nkey Enter\nscreen score.txt\ntype 0\nkey Enter\n");
  ASSERT_EQ(headless.run({"--script", "keys.txt"}).exitCode, 3);
  {
    std::ofstream menu(directory / "MENU.EXE");
    menu << "#!/bin/sh\necho \"MENU RAN WITH $#\"\nexec sleep 600\n";
  }
  fs::permissions(directory / "MENU.EXE", fs::perms::owner_all);

  // The pane has its size from the start: a resize would scroll what it shows
  // until the game draws again.
  TmuxPane pane(gameThenModes(), directory, size.columns, size.rows);
  ASSERT_EQ(pane.size(), std::to_string(size.columns) + "x" + std::to_string(size.rows));
  auto expectPaneShows = [&](const std::string& file) {
    SCOPED_TRACE(file);
    const std::optional<std::string> dump = headless.read(file);
    ASSERT_TRUE(dump);
    const std::vector<std::string> rows = support::dumpLines(*dump);
    ASSERT_EQ(rows.size(), 51u);
    const int width = std::atoi(rows[0].c_str());
    const int cursorRow = std::atoi(rows[0].c_str() + rows[0].find(' ') + 1);
    std::vector<std::string> shown;
    std::istringstream lines(pane.screen());
    for (std::string line; std::getline(lines, line);)
      shown.push_back(line);
    shown.resize(static_cast<std::size_t>(size.rows));
    const int left = (size.columns - width) / 2;
    const int count = std::min(size.rows, 25);
    // Where the screen's rows stand in the pane: the one placement that matches.
    std::optional<int> firstShown;
    for (int top = 0; top + count <= size.rows && !firstShown; ++top) {
      for (int first = 1; first + count - 1 <= 25 && !firstShown; ++first) {
        bool matches = true;
        for (int i = 0; i < size.rows && matches; ++i) {
          const std::string paneRow =
              trimmedRight(glyphs(shown[static_cast<std::size_t>(i)], left, width));
          const bool inside = i >= top && i < top + count;
          const std::string expected =
              inside ? trimmedRight(rows[static_cast<std::size_t>(first + i - top)]) : "";
          matches = trimmedRight(shown[static_cast<std::size_t>(i)]).empty() ? expected.empty()
                                                                             : paneRow == expected;
        }
        if (matches) firstShown = first;
      }
    }
    ASSERT_TRUE(firstShown) << "the pane shows no rows of the dump:\n" << pane.screen();
    const int last = *firstShown + count - 1;
    EXPECT_GE(cursorRow, *firstShown);
    EXPECT_LE(cursorRow, last);
    int contentFirst = 25, contentLast = 1;
    for (int row = 1; row <= 25; ++row) {
      if (!dumpRowHoldsSomething(rows, row)) continue;
      contentFirst = std::min(contentFirst, row);
      contentLast = std::max(contentLast, row);
    }
    if (std::max(contentLast, cursorRow) - std::min(contentFirst, cursorRow) < count) {
      EXPECT_LE(*firstShown, contentFirst);
      EXPECT_GE(last, contentLast);
    }
  };
  ASSERT_TRUE(pane.waitFor("PRESS ANY KEY TO CONTINUE")) << pane.screen();
  expectPaneShows("credits.txt");
  pane.keys("Space");
  ASSERT_TRUE(pane.waitFor("Press space bar to continue...")) << pane.screen();
  expectPaneShows("banner.txt");
  pane.keys("Space");
  ASSERT_TRUE(pane.waitFor("DO YOU WANT INSTRUCTIONS?")) << pane.screen();
  expectPaneShows("question.txt");
  pane.text("yes");
  pane.keys("Enter");
  ASSERT_TRUE(pane.waitFor("Press any key to start game...")) << pane.screen();
  expectPaneShows("page.txt");
  pane.keys("Space");
  ASSERT_TRUE(pane.waitFor("YOUR NAME PLEASE")) << pane.screen();
  expectPaneShows("name.txt");
  pane.text("ACE");
  pane.keys("Enter");
  ASSERT_TRUE(pane.waitFor("YOUR LAST SCORE")) << pane.screen();
  expectPaneShows("score.txt");
  pane.text("0");
  pane.keys("Enter");
  ASSERT_TRUE(pane.waitFor("FUEL:")) << pane.screen();
  EXPECT_NE(pane.screen().find("SCORE:"), std::string::npos) << pane.screen();
  EXPECT_NE(pane.screen().find("\u2554"), std::string::npos) << "no frame:\n" << pane.screen();
  EXPECT_NE(pane.screen().find("\u255a"), std::string::npos) << "no frame's foot:\n"
                                                             << pane.screen();
  ASSERT_TRUE(pane.waitFor("PLAY AGAIN (Y OR N)?", 120s)) << pane.screen();
  EXPECT_NE(pane.screen().find("HIGH SCORES"), std::string::npos) << pane.screen();
  EXPECT_NE(pane.screen().find("YOUR SCORE, ACE, WAS"), std::string::npos) << pane.screen();
  pane.text("N");
  pane.keys("Enter");
  EXPECT_TRUE(pane.waitFor("MENU RAN WITH 0")) << pane.screen();
}

INSTANTIATE_TEST_SUITE_P(Terminals, PaneSizes,
                         ::testing::Values(PaneSize{"Columns80Rows24", 80, 24},
                                           PaneSize{"Columns80Rows23", 80, 23},
                                           PaneSize{"Columns100Rows30", 100, 30}),
                         [](const ::testing::TestParamInfo<PaneSize>& info) {
                           return std::string(info.param.name);
                         });

std::string fileContents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A game played in the pane with --record, then its recording replayed by the
// headless driver: the same closing screen, glyph for glyph, and the same score
// file; then replayed in a pane with --replay, which writes no file and starts
// no program, keeps the last screen until a key and ends with 0.
TEST_F(LiveGame, RecordedGameReplaysToTheSameEnd) {
  {
    std::ofstream menu(directory / "MENU.EXE");
    menu << "#!/bin/sh\necho \"MENU RAN WITH $#\"\nexec sleep 600\n";
  }
  fs::permissions(directory / "MENU.EXE", fs::perms::owner_all);
  const std::string game =
      "SDL_AUDIODRIVER=dummy " + shellQuoted(fs::absolute(gamePath()).string());
  std::string liveEnd;
  {
    TmuxPane pane(game + " --record game.rec; echo \"EXIT=$?\"; exec sleep 600", directory);
    ASSERT_TRUE(pane.waitFor("PRESS ANY KEY TO CONTINUE")) << pane.screen();
    pane.keys("Enter");
    ASSERT_TRUE(pane.waitFor("Press space bar to continue...")) << pane.screen();
    pane.keys("Space");
    ASSERT_TRUE(pane.waitFor("DO YOU WANT INSTRUCTIONS?")) << pane.screen();
    pane.text("y");
    pane.keys("Enter");
    ASSERT_TRUE(pane.waitFor("Press any key to start game...")) << pane.screen();
    pane.keys("Space");
    ASSERT_TRUE(pane.waitFor("YOUR NAME PLEASE")) << pane.screen();
    pane.text("ACF");
    pane.keys("BSpace");
    pane.text("E");
    pane.keys("Enter");
    ASSERT_TRUE(pane.waitFor("YOUR LAST SCORE")) << pane.screen();
    pane.text("3");
    pane.keys("Enter");
    ASSERT_TRUE(pane.waitFor("FUEL:")) << pane.screen();
    for (int i = 0; i < 6; ++i) {
      pane.keys(i % 2 == 0 ? "Up" : "Down");
      pane.keys("F1");
      std::this_thread::sleep_for(300ms);
    }
    ASSERT_TRUE(pane.waitFor("PLAY AGAIN (Y OR N)?", 120s)) << pane.screen();
    liveEnd = pane.screen();
    pane.text("N");
    pane.keys("Enter");
    ASSERT_TRUE(pane.waitFor("MENU RAN WITH 0")) << pane.screen();
  }
  const std::string recording = fileContents(directory / "game.rec");
  ASSERT_TRUE(recording.starts_with("# vorpax recording made by vorpax on ")) << recording;
  const std::optional<std::string> liveScore =
      fs::exists(directory / "SKORAX.DAT") ? std::optional(fileContents(directory / "SKORAX.DAT"))
                                           : std::nullopt;

  // Headless, the whole recording runs to the same end, the hand-over included;
  // without its last two keys (N and Enter) it stops at the closing screen.
  support::HeadlessDirectory headless;
  headless.write("game.rec", recording);
  headless.write("MENU.EXE", "#!/bin/sh\nexit 7\n");
  fs::permissions(headless.path() / "MENU.EXE", fs::perms::owner_all);
  const support::ProcessResult replayed = headless.run({"--script", "game.rec"});
  EXPECT_EQ(replayed.exitCode, 7) << replayed.errors << " (the hand-over to MENU.EXE)";
  EXPECT_EQ(headless.read("SKORAX.DAT"), liveScore);
  std::string withoutTheAnswer = recording;
  for (int line = 0; line < 2; ++line)
    withoutTheAnswer.erase(withoutTheAnswer.rfind('\n', withoutTheAnswer.size() - 2) + 1);
  headless.write("closing.rec", withoutTheAnswer);
  const support::ProcessResult closing =
      headless.run({"--script", "closing.rec", "--screen", "end.txt"});
  EXPECT_EQ(closing.exitCode, 3) << closing.errors;
  const std::optional<std::string> dump = headless.read("end.txt");
  ASSERT_TRUE(dump);
  const std::vector<std::string> rows = support::dumpLines(*dump);
  std::vector<std::string> shown;
  std::istringstream lines(liveEnd);
  for (std::string line; std::getline(lines, line);)
    shown.push_back(line);
  shown.resize(25);
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(trimmedRight(glyphs(shown[static_cast<std::size_t>(row - 1)], 20, 40)),
              trimmedRight(rows[static_cast<std::size_t>(row)]))
        << "row " << row;
  }

  // Live, for watching: the recording without the answer stops at the same
  // closing screen, which stays until a key; the whole one ends at the
  // hand-over, which starts nothing.
  fs::remove(directory / "SKORAX.DAT");
  {
    std::ofstream(directory / "closing.rec") << withoutTheAnswer;
    TmuxPane pane(game + " --replay closing.rec; echo \"EXIT=$?\"; exec sleep 600", directory);
    ASSERT_TRUE(pane.waitFor("PLAY AGAIN (Y OR N)?", 120s)) << pane.screen();
    EXPECT_EQ(pane.screen(), liveEnd);
    pane.keys("Space");
    ASSERT_TRUE(pane.waitFor("EXIT=0")) << pane.screen();
  }
  TmuxPane pane(game + " --replay game.rec; echo \"EXIT=$?\"; exec sleep 600", directory);
  ASSERT_TRUE(pane.waitFor("EXIT=0", 120s)) << pane.screen();
  EXPECT_EQ(pane.screen().find("MENU RAN"), std::string::npos) << pane.screen();
  EXPECT_FALSE(fs::exists(directory / "SKORAX.DAT"));
}

// A recording that cannot be made stops the game before it takes the terminal
// over, with one line; a faulty recording to replay names its file and line.
TEST_F(LiveGame, ABadRecordingFileIsOneLineAndAnExitCode) {
  TmuxPane pane("cd " + shellQuoted(directory.string()) + " && printf 'key Entr\\n' > bad.rec && " +
                    shellQuoted(fs::absolute(gamePath()).string()) +
                    " --record missing/game.rec; echo \"EXIT=$?\"; " +
                    shellQuoted(fs::absolute(gamePath()).string()) +
                    " --replay bad.rec; echo \"EXIT=$?\"; exec sleep 600",
                directory);
  ASSERT_TRUE(pane.waitFor("EXIT=2")) << pane.screen();
  const std::string screen = pane.screen();
  EXPECT_NE(screen.find("vorpax: cannot create the recording \"missing/game.rec\""),
            std::string::npos)
      << screen;
  EXPECT_NE(screen.find("EXIT=1"), std::string::npos) << screen;
  EXPECT_NE(screen.find("vorpax: bad.rec: line 1: unknown key name \"Entr\""), std::string::npos)
      << screen;
}

// A folder to replay is no recording: one line and exit code 2, before the
// terminal is taken over. A recording that stops being written during the game
// (a full disk) lets the game play on, and the player learns it in one line
// once the terminal is back.
TEST_F(LiveGame, ARecordingThatCannotBeHadOrStopsBeingWrittenIsTold) {
  const std::string game = shellQuoted(fs::absolute(gamePath()).string());
  TmuxPane pane("cd " + shellQuoted(directory.string()) +
                    " && mkdir folder && SDL_AUDIODRIVER=dummy " + game +
                    " --replay folder; echo \"EXIT=$?\"; SDL_AUDIODRIVER=dummy " + game +
                    " --record /dev/full; echo \"ENDED=$?\"; exec sleep 600",
                directory);
  ASSERT_TRUE(pane.waitFor("PRESS ANY KEY TO CONTINUE")) << pane.screen();
  pane.keys("F1");
  ASSERT_TRUE(pane.waitFor("Press space bar to continue...")) << pane.screen();
  pane.keys("Escape");
  ASSERT_TRUE(pane.waitFor("DO YOU WANT INSTRUCTIONS?")) << pane.screen();
  pane.keys("C-c");
  ASSERT_TRUE(pane.waitFor("Hit any key to return to system")) << pane.screen();
  pane.keys("Enter");
  ASSERT_TRUE(pane.waitFor("ENDED=")) << pane.screen();
  const std::string screen = pane.screen();
  EXPECT_NE(screen.find("vorpax: cannot read the recording \"folder\": Is a directory"),
            std::string::npos)
      << screen;
  EXPECT_NE(screen.find("EXIT=2"), std::string::npos) << screen;
  const std::size_t told =
      screen.find("vorpax: the recording \"/dev/full\" stopped at line 1: No space left on device");
  ASSERT_NE(told, std::string::npos) << screen;
  EXPECT_LT(told, screen.find("ENDED=")) << screen;
  EXPECT_EQ(screen.find("DO YOU WANT INSTRUCTIONS?"), std::string::npos)
      << "still on the game's screen";
}

// A whole run: opening screens, a game played out, "N" to play again, and the
// hand-over to MENU, which finds the terminal as it was before the game.
TEST_F(LiveGame, WholeRunHandsOverToMenuWithTheTerminalBack) {
  {
    std::ofstream menu(directory / "MENU.EXE");
    menu << "#!/bin/sh\necho \"MENU RAN WITH $#\"\nstty -a\nexec sleep 600\n";
  }
  fs::permissions(directory / "MENU.EXE", fs::perms::owner_all);
  TmuxPane pane("SDL_AUDIODRIVER=dummy " + shellQuoted(fs::absolute(gamePath()).string()),
                directory);
  ASSERT_TRUE(pane.waitFor("PRESS ANY KEY TO CONTINUE"));
  pane.keys("F1");
  ASSERT_TRUE(pane.waitFor("Press space bar to continue..."));
  pane.keys("Escape");
  ASSERT_TRUE(pane.waitFor("DO YOU WANT INSTRUCTIONS?"));
  pane.text("N");
  pane.keys("Enter");
  ASSERT_TRUE(pane.waitFor("YOUR NAME PLEASE")) << pane.screen();
  pane.text("ADA");
  pane.keys("Enter");
  ASSERT_TRUE(pane.waitFor("YOUR LAST SCORE")) << pane.screen();
  pane.text("7");
  pane.keys("Enter");
  ASSERT_TRUE(pane.waitFor("FUEL:")) << pane.screen();
  for (int i = 0; i < 5; ++i)
    pane.keys("Up F1");  // the fighter moves up and fires
  // The game runs out of fuel or lives within about half a minute.
  ASSERT_TRUE(pane.waitFor("PLAY AGAIN (Y OR N)?", 120s)) << pane.screen();
  EXPECT_NE(pane.screen().find("YOUR SCORE, ADA, WAS"), std::string::npos) << pane.screen();
  pane.text("N");
  pane.keys("Enter");
  ASSERT_TRUE(pane.waitFor("MENU RAN WITH 0")) << pane.screen();
  ASSERT_TRUE(pane.waitFor("speed")) << pane.screen();
  const std::vector<std::string> modes = words(pane.screen());
  for (const char* mode : {"icanon", "echo", "isig", "icrnl", "ixon", "opost"})
    EXPECT_TRUE(has(modes, mode)) << mode << " not back:\n" << pane.screen();
}

}  // namespace
}  // namespace vorpax
