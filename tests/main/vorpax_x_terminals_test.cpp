// The live game end to end in real terminals: build/vorpax runs in xterm and in
// kitty, 100 x 30 cells, each on an X server of the test's own (Xvfb). The keys
// are typed through the X keyboard (xdotool), so the terminal's own encoding of
// them is what the game decodes (kitty's keyboard protocol, which the game
// turns on, included); the screen is read back from the terminal and compared
// with the headless driver's dump for the same keys. In xterm with a TrueType
// font the window's pixels are looked at too (xwd): cells without a glyph show
// their background alone. ./test installs xvfb, xdotool, xterm, kitty, x11-apps
// and fonts-dejavu-core; each test's servers, terminal, game and directory are
// gone after it.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "picture/picture.h"
#include "support/headless_process.h"
#include "support/temporary_directory.h"
#include "support/x_terminal.h"
#include "support/xwd_reader.h"

namespace vorpax {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using support::TerminalKind;

constexpr int kColumns = 100;
constexpr int kLines = 30;
constexpr int kScreenRows = 25;

fs::path buildDir() {
  const char* dir = std::getenv("VORPAX_BUILD_DIR");
  return fs::path(dir != nullptr && *dir != '\0' ? dir : VORPAX_BUILD_DIR);
}

std::u32string trimmed(std::u32string text) {
  while (!text.empty() && text.back() == U' ')
    text.pop_back();
  return text;
}

// A screen as the headless driver dumped it: its width, its 25 glyph rows, the
// cells' attribute bytes and where the cursor is.
struct Dump {
  int width = 0;
  std::vector<std::u32string> rows;                     // rows[0] is screen row 1
  std::vector<std::vector<std::uint8_t>> attributes{};  // the same way round
  int cursorRow = 0;                                    // 1-based
  int cursorColumn = 0;
};

std::optional<Dump> parseDump(const std::string& text) {
  const std::vector<std::string> lines = support::dumpLines(text);
  if (lines.size() != 1 + 2 * kScreenRows) return std::nullopt;
  Dump dump;
  std::istringstream header(lines[0]);
  header >> dump.width >> dump.cursorRow >> dump.cursorColumn;
  for (int row = 1; row <= kScreenRows; ++row)
    dump.rows.push_back(support::codePoints(lines[static_cast<std::size_t>(row)]));
  for (int row = 1; row <= kScreenRows; ++row) {
    const std::string& hex = lines[static_cast<std::size_t>(kScreenRows + row)];
    std::vector<std::uint8_t> bytes;
    for (std::size_t at = 0; at + 1 < hex.size(); at += 2)
      bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(at, 2), nullptr, 16)));
    dump.attributes.push_back(std::move(bytes));
  }
  return dump;
}

// What the terminal shows, as rows of code points padded to its width; blank
// until read.
struct Shown {
  std::vector<std::u32string> rows =
      std::vector<std::u32string>(kLines, std::u32string(kColumns, U' '));

  static Shown of(const std::vector<std::string>& lines) {
    Shown shown;
    shown.rows.clear();
    for (int row = 0; row < kLines; ++row) {
      std::u32string cells = row < static_cast<int>(lines.size())
                                 ? support::codePoints(lines[static_cast<std::size_t>(row)])
                                 : std::u32string();
      cells.resize(std::max<std::size_t>(cells.size(), kColumns), U' ');
      shown.rows.push_back(cells);
    }
    return shown;
  }
  // The cells of terminal row `row` (from 0) from column `column` on, trailing blanks trimmed.
  std::u32string cells(int row, int column, int count) const {
    return trimmed(rows[static_cast<std::size_t>(row)].substr(static_cast<std::size_t>(column),
                                                              static_cast<std::size_t>(count)));
  }
  std::string text() const {
    std::string out;
    for (const auto& row : rows)
      out += support::utf8(trimmed(row)) + "\n";
    return out;
  }
  bool contains(const std::string& text) const {
    const std::u32string wanted = support::codePoints(text);
    for (const auto& row : rows)
      if (row.find(wanted) != std::u32string::npos) return true;
    return false;
  }
};

// Where a screen of `width` columns stands in the terminal: the offset at which
// most of the dump's rows match (the game centres it; the search does not
// depend on how), and how many do.
struct Placement {
  int row = 0;
  int column = 0;
  int matching = -1;
};

Placement bestPlacement(const Shown& shown, const Dump& dump) {
  Placement best;
  for (int row = 0; row + kScreenRows <= kLines; ++row) {
    for (int column = 0; column + dump.width <= kColumns; ++column) {
      int matching = 0;
      for (int r = 0; r < kScreenRows; ++r) {
        if (shown.cells(row + r, column, dump.width) ==
            trimmed(dump.rows[static_cast<std::size_t>(r)]))
          ++matching;
      }
      if (matching > best.matching) best = Placement{row, column, matching};
    }
  }
  return best;
}

// The whole terminal matches the dump: its rows at one placement, blanks around it.
bool showsDump(const Shown& shown, const Dump& dump, std::string* why = nullptr) {
  const Placement at = bestPlacement(shown, dump);
  std::ostringstream out;
  for (int r = 0; r < kScreenRows; ++r) {
    const std::u32string got = shown.cells(at.row + r, at.column, dump.width);
    const std::u32string want = trimmed(dump.rows[static_cast<std::size_t>(r)]);
    if (got != want) {
      out << "row " << r + 1 << ": shown \"" << support::utf8(got) << "\"\n"
          << "      wanted \"" << support::utf8(want) << "\"\n";
    }
  }
  for (int row = 0; row < kLines; ++row) {
    std::u32string outside = shown.rows[static_cast<std::size_t>(row)];
    if (row >= at.row && row < at.row + kScreenRows) {
      outside.replace(static_cast<std::size_t>(at.column), static_cast<std::size_t>(dump.width),
                      static_cast<std::size_t>(dump.width), U' ');
    }
    if (!trimmed(outside).empty())
      out << "terminal row " << row + 1 << " outside the screen: \""
          << support::utf8(trimmed(outside)) << "\"\n";
  }
  if (why != nullptr) {
    *why = "screen at terminal row " + std::to_string(at.row + 1) + ", column " +
           std::to_string(at.column + 1) + ":\n" + out.str();
  }
  return out.str().empty();
}

// The 40 columns of the play and closing screens, centred the way the dumps
// of those screens are placed: found from a screen the game has just matched.
struct Screen40 {
  std::vector<std::u32string> rows;  // 25 rows, trailing blanks trimmed
  std::string row(int number) const {
    return support::utf8(rows[static_cast<std::size_t>(number - 1)]);
  }
};

Screen40 screenAt(const Shown& shown, Placement at) {
  Screen40 screen;
  for (int r = 0; r < kScreenRows; ++r)
    screen.rows.push_back(shown.cells(at.row + r, at.column, 40));
  return screen;
}

struct TerminalCase {
  const char* name;
  TerminalKind kind;
};

void PrintTo(const TerminalCase& c, std::ostream* out) {
  *out << c.name;
}

// An X server of the test's own and a terminal on it, the screen read back as
// text. `Base` is the GoogleTest fixture it is made of.
template <class Base>
class OnXServer : public Base {
 protected:
  // The build's game and the tools exist, and the server is up.
  void setUpServer(const std::vector<std::string>& tools) {
    ASSERT_TRUE(fs::exists(buildDir() / "vorpax")) << buildDir() / "vorpax"
                                                   << " is not built";
    for (const std::string& tool : tools) {
      ASSERT_EQ(support::runCommand({"sh", "-c", "command -v " + tool}).exitCode, 0)
          << tool << " is not installed (./test installs it)";
    }
    xserver_.emplace(scratch_.path());
    ASSERT_FALSE(xserver_->display().empty())
        << "Xvfb did not come up: " << (scratch_.path() / "xvfb.log");
  }

  // The game in the terminal, without sound, with the options given.
  void startGame(TerminalKind kind, const std::vector<std::string>& options = {}) {
    std::vector<std::string> argv{"env", "SDL_AUDIODRIVER=dummy",
                                  fs::absolute(buildDir() / "vorpax").string()};
    argv.insert(argv.end(), options.begin(), options.end());
    terminal_ =
        support::startTerminal(kind, xserver_->display(), scratch_.path(), argv, kColumns, kLines);
    std::string why;
    ASSERT_TRUE(terminal_->waitReady(60s, why)) << why;
    std::cout << "[ terminal ] " << terminal_->version() << " on " << xserver_->display() << "\n";
  }

  std::optional<Shown> shown() {
    auto rows = terminal_->rows();
    if (!rows) return std::nullopt;
    return Shown::of(*rows);
  }
  Shown lastShown() {
    auto now = shown();
    return now ? *now : Shown{};
  }
  // Waits until the screen meets the condition; the last screen read in `last`.
  bool waitFor(const std::function<bool(const Shown&)>& condition, std::chrono::seconds timeout,
               Shown& last) {
    return support::waitUntil(
        [&] {
          auto now = shown();
          if (!now) return false;
          last = *now;
          return condition(last);
        },
        timeout, 100ms);
  }
  // Waits until the terminal shows the dump; the placement it is found at.
  Placement expectShowsDump(const Dump& dump, const std::string& what) {
    Shown last;
    const bool matched = waitFor([&](const Shown& s) { return showsDump(s, dump); }, 30s, last);
    std::string why;
    showsDump(last, dump, &why);
    EXPECT_TRUE(matched) << what << " not shown as the headless driver dumped it; " << why
                         << "terminal:\n"
                         << last.text();
    return bestPlacement(last, dump);
  }

  // Destroyed in reverse: the terminal (and the game in it) before the server it
  // is shown on, the directory last.
  support::TemporaryDirectory scratch_{"vorpax-x"};
  std::optional<support::XServer> xserver_;
  std::unique_ptr<support::TerminalWindow> terminal_;
};

class RealTerminal : public OnXServer<::testing::TestWithParam<TerminalCase>> {
 protected:
  void SetUp() override { setUpServer({"Xvfb", "xdotool", "xterm", "kitty"}); }
  void startGame() { OnXServer::startGame(GetParam().kind); }
};

// The headless driver's screens for the keys the test types, in order.
const char* const kHeadlessScript =
    "screen credits.txt\n"
    "key Esc\n"
    "screen banner.txt\n"
    "key Space\n"
    "screen question.txt\n"
    "type y\n"
    "screen question-typed.txt\n"
    "key Enter\n"
    "screen page.txt\n"
    "key Space\n"
    "screen name.txt\n"
    "type ACF\n"
    "key Backspace\n"
    "type E\n"
    "screen name-typed.txt\n"
    "key Enter\n"
    "screen score.txt\n"
    "type 0\n"
    "screen score-typed.txt\n"
    "key Enter\n"
    "+3000 screen play.txt\n";

// The fighter's screen row (from 1): the row whose column 2 holds its arrow; 0 when none does.
int fighterRow(const Screen40& screen) {
  int found = 0;
  for (int row = 5; row <= 22; ++row) {
    const std::u32string& cells = screen.rows[static_cast<std::size_t>(row - 1)];
    if (cells.size() > 1 && cells[1] == U'\u2190') {
      if (found != 0) return 0;
      found = row;
    }
  }
  return found;
}

bool isNumber(const std::string& text, bool signedNumber) {
  const std::size_t first = signedNumber && !text.empty() && text[0] == '-' ? 1 : 0;
  return text.size() > first && text.find_first_not_of("0123456789", first) == std::string::npos;
}

// The read-out row of play: "║ FUEL: fuel lives SCORE: score ║", blanks between.
bool isReadOut(const std::string& row) {
  const std::string bar = "\u2551";
  if (row.rfind(bar + " FUEL:", 0) != 0 || row.size() < 2 * bar.size() ||
      row.compare(row.size() - bar.size(), bar.size(), bar) != 0) {
    return false;
  }
  std::istringstream words(row.substr(bar.size(), row.size() - 2 * bar.size()));
  std::string label, fuel, lives, scoreLabel, score, more;
  words >> label >> fuel >> lives >> scoreLabel >> score;
  return label == "FUEL:" && isNumber(fuel, false) && lives.size() == 1 && isNumber(lives, false) &&
         scoreLabel == "SCORE:" && isNumber(score, true) && !(words >> more);
}

// The score said on the closing screen's row "YOUR SCORE, ACE, WAS n" (a blank
// before a score of 0 or more, the minus sign before a lower one).
std::optional<long> saidScore(const std::string& row) {
  const std::string prefix = "YOUR SCORE, ACE, WAS";
  if (row.rfind(prefix, 0) != 0) return std::nullopt;
  std::string number = row.substr(prefix.size());
  if (number.empty()) return std::nullopt;
  if (number[0] == ' ') {
    number.erase(0, 1);
    if (!isNumber(number, false)) return std::nullopt;
  } else if (number[0] != '-' || !isNumber(number, true)) {
    return std::nullopt;
  }
  return std::stol(number);
}

// A whole run typed through the X keyboard: the opening screens and questions as
// the headless driver shows them, a game steered and fired at, the closing table
// consistent with the score, and "n" handing over to MENU.EXE with the terminal
// set back.
TEST_P(RealTerminal, WholeRunMatchesTheHeadlessDriverAndHandsOverToMenu) {
  support::HeadlessDirectory headless;
  headless.write("keys.txt", kHeadlessScript);
  ASSERT_EQ(headless.run({"--script", "keys.txt", "--screen", "end.txt"}).exitCode, 3);
  auto dump = [&](const std::string& file) {
    auto text = headless.read(file);
    auto parsed = text ? parseDump(*text) : std::nullopt;
    if (!parsed) ADD_FAILURE() << "no headless dump " << file;
    return parsed.value_or(Dump{40, std::vector<std::u32string>(kScreenRows)});
  };

  ASSERT_NO_FATAL_FAILURE(startGame());
  const fs::path game = terminal_->gameDirectory();
  {
    std::ofstream menu(game / "MENU.EXE");
    menu << "#!/bin/sh\nstty -a > modes.txt\necho \"$#\" > menu.tmp\nmv menu.tmp menu.txt\n";
  }
  fs::permissions(game / "MENU.EXE", fs::perms::owner_all);

  expectShowsDump(dump("credits.txt"), "the credits");
  ASSERT_TRUE(terminal_->keys({"Escape"})) << terminal_->failure();
  expectShowsDump(dump("banner.txt"), "the banner");
  ASSERT_TRUE(terminal_->keys({"space"})) << terminal_->failure();
  expectShowsDump(dump("question.txt"), "the instructions question");
  ASSERT_TRUE(terminal_->text("y")) << terminal_->failure();
  expectShowsDump(dump("question-typed.txt"), "the answer y");
  ASSERT_TRUE(terminal_->keys({"Return"})) << terminal_->failure();
  expectShowsDump(dump("page.txt"), "the instructions page");
  ASSERT_TRUE(terminal_->keys({"space"})) << terminal_->failure();
  expectShowsDump(dump("name.txt"), "the name question");
  ASSERT_TRUE(terminal_->text("ACF")) << terminal_->failure();
  ASSERT_TRUE(terminal_->keys({"BackSpace"})) << terminal_->failure();
  ASSERT_TRUE(terminal_->text("E")) << terminal_->failure();
  expectShowsDump(dump("name-typed.txt"), "the name ACE");
  ASSERT_TRUE(terminal_->keys({"Return"})) << terminal_->failure();
  expectShowsDump(dump("score.txt"), "the score question");
  // The "0" stands at the score question only if the name's Enter did not also
  // answer it: one Enter, one answer.
  ASSERT_TRUE(terminal_->text("0")) << terminal_->failure();
  const Placement at =
      expectShowsDump(dump("score-typed.txt"), "the answer 0 at the score question");
  ASSERT_FALSE(HasFailure()) << "the opening went wrong; the game is not played";
  ASSERT_TRUE(terminal_->keys({"Return"})) << terminal_->failure();

  // Play: the frame as the headless driver draws it, the read-outs, and the
  // fighter where the arrows put it.
  const Dump play = dump("play.txt");
  auto framed = [&](const Screen40& s) {
    for (int row : {1, 3, 4, 23, 24, 25}) {
      if (s.rows[static_cast<std::size_t>(row - 1)] !=
          trimmed(play.rows[static_cast<std::size_t>(row - 1)]))
        return false;
    }
    for (int row = 5; row <= 22; ++row) {
      const std::u32string& cells = s.rows[static_cast<std::size_t>(row - 1)];
      if (cells.size() != 38 || cells.front() != U'\u2551' || cells.back() != U'\u2551')
        return false;
    }
    return isReadOut(s.row(2));
  };
  Shown last;
  ASSERT_TRUE(waitFor([&](const Shown& s) { return framed(screenAt(s, at)); }, 60s, last))
      << "no play screen with its frame and read-outs:\n"
      << last.text();
  Screen40 headlessPlay;
  for (const auto& row : play.rows)
    headlessPlay.rows.push_back(trimmed(row));
  const int start = fighterRow(screenAt(last, at));
  ASSERT_EQ(start, fighterRow(headlessPlay)) << "the fighter's first row:\n" << last.text();
  ASSERT_GT(start, 6) << "no room to move up";
  auto fighterAt = [&](int row) {
    return waitFor([&](const Shown& s) { return fighterRow(screenAt(s, at)) == row; }, 30s, last);
  };
  ASSERT_TRUE(terminal_->keys({"Up"})) << terminal_->failure();
  EXPECT_TRUE(fighterAt(start - 1)) << "one Up, one row up from " << start << ":\n" << last.text();
  ASSERT_TRUE(terminal_->keys({"Down", "Down"})) << terminal_->failure();
  EXPECT_TRUE(fighterAt(start + 1)) << "two Downs, two rows down from " << start - 1 << ":\n"
                                    << last.text();
  ASSERT_TRUE(terminal_->keys({"F1", "shift+F1", "F1", "shift+F1"})) << terminal_->failure();

  // The closing screen: the table of a fresh directory (nine empty slots) with
  // the player in it when the score ranks, and the score said below it.
  ASSERT_TRUE(
      waitFor([](const Shown& s) { return s.contains("PLAY AGAIN (Y OR N)?"); }, 240s, last))
      << "the game did not end:\n"
      << last.text();
  const Dump end = dump("end.txt");
  const Screen40 closing = screenAt(last, at);
  const std::string scoreRow = closing.row(17);
  const std::optional<long> said = saidScore(scoreRow);
  ASSERT_TRUE(said) << last.text();
  const long score = *said;
  const std::u32string emptySlot = trimmed(end.rows[5]);  // slot 2 is never the player's here
  for (int row = 1; row <= kScreenRows; ++row) {
    std::u32string want = trimmed(end.rows[static_cast<std::size_t>(row - 1)]);
    if (row == 5) {
      want = score > 0 ? support::codePoints("ACE" + std::string(12, ' ') + std::to_string(score))
                       : emptySlot;
    }
    if (row == 17) continue;
    EXPECT_EQ(support::utf8(closing.rows[static_cast<std::size_t>(row - 1)]), support::utf8(want))
        << "closing row " << row << " for the score " << score << ":\n"
        << last.text();
  }

  ASSERT_TRUE(terminal_->text("n")) << terminal_->failure();
  ASSERT_TRUE(terminal_->keys({"Return"})) << terminal_->failure();
  ASSERT_TRUE(support::waitUntil([&] { return fs::exists(game / "menu.txt"); }, 30s))
      << "MENU.EXE did not run:\n"
      << lastShown().text();
  std::ifstream menuRecord(game / "menu.txt");
  std::string arguments;
  std::getline(menuRecord, arguments);
  EXPECT_EQ(arguments, "0") << "MENU.EXE's argument count";
  std::ifstream modesFile(game / "modes.txt");
  std::stringstream modes;
  modes << modesFile.rdbuf();
  std::vector<std::string> words;
  for (std::string word; modes >> word;)
    words.push_back(word);
  for (const char* mode : {"icanon", "echo", "isig", "icrnl", "ixon", "opost"}) {
    EXPECT_NE(std::find(words.begin(), words.end(), mode), words.end()) << mode << " not back:\n"
                                                                        << modes.str();
  }
  EXPECT_TRUE(support::waitUntil([&] { return terminal_->exited(); }, 30s))
      << "the terminal did not close after MENU.EXE";

  // A score of 0 or more ranks in a fresh table and is written; a lower one is not.
  const fs::path scores = game / "SKORAX.DAT";
  if (score < 0) {
    EXPECT_FALSE(fs::exists(scores)) << "a score of " << score << " does not rank";
  } else {
    std::vector<std::string> want(9, ", 0 \r");
    const std::string player = "ACE, " + std::to_string(score) + " \r";
    if (score > 0) {
      want.insert(want.begin(), player);
    } else {
      want.push_back(player);  // level with the empty slots, the newcomer stays last
    }
    std::ifstream in(scores, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
      lines.push_back(line);
    EXPECT_EQ(lines, want) << scores;
  }
}

INSTANTIATE_TEST_SUITE_P(Terminals, RealTerminal,
                         ::testing::Values(TerminalCase{"Xterm", TerminalKind::Xterm},
                                           TerminalCase{"Kitty", TerminalKind::Kitty}),
                         [](const ::testing::TestParamInfo<TerminalCase>& info) {
                           return std::string(info.param.name);
                         });

// --- xterm with a TrueType font, pixel by pixel -------------------------------------

// A game left unplayed: the fighter stays where it starts and the drones fly
// until the fuel is gone. xterm plays it as a recording (vorpax --replay), so
// that it shows the very screens the headless driver dumps for the same keys.
const char* const kUnplayedGame =
    "key Enter\n"
    "key Space\n"
    "type n\n"
    "key Enter\n"
    "type ACE\n"
    "key Enter\n"
    "type 0\n"
    "key Enter\n";

// The headless driver's dumps of play, one a trap check (3200 ticks) from its
// start for 12 seconds: among them, the screen xterm shows when play is held
// still in that time. The fuel, 150 at the start, falls by about 5 a second:
// play is held still once xterm shows it at 130 or below, about 4 seconds in.
constexpr int kPlayDumps = 4500;
constexpr int kHoldAtFuel = 130;

// The fuel the read-out row says, or nothing when the row is no read-out.
std::optional<int> fuelSaid(const std::string& row) {
  if (!isReadOut(row)) return std::nullopt;
  std::istringstream words(row.substr(row.find(':') + 1));
  int fuel = 0;
  words >> fuel;
  return fuel;
}

bool isBlank(char32_t glyph) {
  return glyph == U' ' || glyph == U'\u00A0';
}

// The terminal shows the dump's 25 rows at the placement.
bool showsAt(const Shown& shown, const Dump& dump, Placement at) {
  for (int r = 0; r < kScreenRows; ++r) {
    if (shown.cells(at.row + r, at.column, dump.width) !=
        trimmed(dump.rows[static_cast<std::size_t>(r)]))
      return false;
  }
  return true;
}

// Every cell of the window that holds no glyph shows its background alone:
// each of its pixels is the PC colour of its background where the dump holds
// the cell blank (the cursor's cell left out: the terminal may draw its cursor
// there), and the terminal's white outside the screen.
testing::AssertionResult blanksShowOnlyTheirBackground(const Picture& picture, const Dump& dump,
                                                       Placement at) {
  if (picture.width == 0 || picture.width % kColumns != 0 || picture.height % kLines != 0) {
    return testing::AssertionFailure()
           << "the window is " << picture.width << " x " << picture.height << " pixels, not "
           << kColumns << " x " << kLines << " cells";
  }
  const int cellWidth = picture.width / kColumns;
  const int cellHeight = picture.height / kLines;
  auto glyphAt = [&](int r, int c) -> std::string {
    if (c < 0 || c >= dump.width) return "nothing";
    const char32_t glyph = dump.rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
    return isBlank(glyph) ? "a blank" : "\"" + support::utf8(std::u32string(1, glyph)) + "\"";
  };
  int marked = 0;
  std::ostringstream marks;
  for (int row = 0; row < kLines; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      const int r = row - at.row;
      const int c = column - at.column;
      const bool onScreen = r >= 0 && r < kScreenRows && c >= 0 && c < dump.width;
      Pixel background = 0xFFFFFF;
      if (onScreen) {
        const auto cell = static_cast<std::size_t>(c);
        if (!isBlank(dump.rows[static_cast<std::size_t>(r)][cell])) continue;
        if (r + 1 == dump.cursorRow && c + 1 == dump.cursorColumn) continue;
        background = pcColour((dump.attributes[static_cast<std::size_t>(r)][cell] >> 4) & 7);
      }
      int lit = 0;
      for (int y = row * cellHeight; y < (row + 1) * cellHeight; ++y) {
        for (int x = column * cellWidth; x < (column + 1) * cellWidth; ++x)
          lit += picture.at(x, y) != background ? 1 : 0;
      }
      if (lit == 0) continue;
      if (++marked <= 12) {
        marks << "  terminal " << row + 1 << "," << column + 1 << ": " << lit << " pixels";
        if (onScreen) {
          marks << " (screen " << r + 1 << "," << c + 1 << ", between " << glyphAt(r, c - 1)
                << " and " << glyphAt(r, c + 1) << ")";
        }
        marks << "\n";
      }
    }
  }
  if (marked == 0) return testing::AssertionSuccess();
  return testing::AssertionFailure()
         << marked << " cells without a glyph show more than their "
         << "background (" << cellWidth << " x " << cellHeight << " pixels a cell):\n"
         << marks.str();
}

class XtermTrueTypeFont : public OnXServer<::testing::Test> {
 protected:
  void SetUp() override {
    setUpServer({"Xvfb", "xdotool", "xterm", "xwd"});
    ASSERT_TRUE(fs::exists("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"))
        << "DejaVu Sans Mono is not installed (./test installs fonts-dejavu-core)";
  }

  std::optional<Picture> picture() {
    const std::optional<std::string> dumped = terminal_->windowDump();
    return dumped ? support::readXwd(*dumped) : std::nullopt;
  }
};

// The field in play and the closing screen as xterm draws them with DejaVu
// Sans Mono, whose U+25A0 (the drones), box-drawing characters and even 'R'
// are wider than a cell: no cell without a glyph shows any ink, not even from
// the drones that flew over it.
TEST_F(XtermTrueTypeFont, CellsWithoutAGlyphShowOnlyTheirBackgroundInPlayAndAtTheEnd) {
  support::HeadlessDirectory headless;
  std::string script = kUnplayedGame;
  for (int i = 0; i < kPlayDumps; ++i)
    script += "+3200t screen play-" + std::to_string(i) + ".txt\n";
  headless.write("keys.txt", script);
  ASSERT_EQ(headless.run({"--script", "keys.txt", "--screen", "end.txt"}).exitCode, 3);
  auto dump = [&](const std::string& file) {
    const std::optional<std::string> text = headless.read(file);
    return text ? parseDump(*text) : std::nullopt;
  };
  const std::optional<Dump> end = dump("end.txt");
  ASSERT_TRUE(end) << "no headless dump of the closing screen in " << headless.path();

  const fs::path recording = scratch_.path() / "unplayed.txt";
  std::ofstream(recording) << kUnplayedGame;
  ASSERT_NO_FATAL_FAILURE(startGame(TerminalKind::XtermTrueType, {"--replay", recording}));

  // Play, held still (SIGSTOP) once the drones have flown a while: xterm
  // draws what it was sent, and the screen it then shows is one of the dumps.
  const std::optional<Dump> lastPlay = dump("play-" + std::to_string(kPlayDumps - 1) + ".txt");
  ASSERT_TRUE(lastPlay) << "no headless dumps of play in " << headless.path();
  Shown last;
  Placement at;
  auto fuelLow = [&](const Shown& s) {
    at = bestPlacement(s, *lastPlay);  // the frame and the read-outs' row place it
    const std::optional<int> fuel = fuelSaid(screenAt(s, at).row(2));
    return fuel && *fuel <= kHoldAtFuel;
  };
  ASSERT_TRUE(waitFor(fuelLow, 60s, last))
      << "no play screen with the fuel at " << kHoldAtFuel << " or below:\n"
      << last.text();
  std::optional<Dump> held;
  std::optional<Picture> heldPicture;
  for (int attempt = 0; attempt < 5 && !held; ++attempt) {
    support::signalProcessesIn(terminal_->gameDirectory(), SIGSTOP);
    std::this_thread::sleep_for(300ms);
    const std::optional<Shown> before = shown();
    heldPicture = picture();
    const std::optional<Shown> after = shown();
    support::signalProcessesIn(terminal_->gameDirectory(), SIGCONT);
    if (!before || !after || !heldPicture || before->rows != after->rows) continue;
    last = *before;
    for (int i = 0; i < kPlayDumps && !held; ++i) {
      std::optional<Dump> candidate = dump("play-" + std::to_string(i) + ".txt");
      if (candidate && showsAt(last, *candidate, at)) held = std::move(candidate);
    }
    if (!held) std::this_thread::sleep_for(300ms);
  }
  ASSERT_TRUE(held) << "play held still shows none of the headless driver's screens of play:\n"
                    << last.text();
  EXPECT_TRUE(blanksShowOnlyTheirBackground(*heldPicture, *held, at)) << "in play:\n"
                                                                      << last.text();

  // The closing screen, where the replay stops: the drones' paths lie under it.
  Shown shownAtTheEnd;
  const bool ended =
      waitFor([&](const Shown& s) { return showsDump(s, *end); }, 120s, shownAtTheEnd);
  std::string why;
  showsDump(shownAtTheEnd, *end, &why);
  ASSERT_TRUE(ended) << "the closing screen is not shown as the headless driver dumped it; " << why;
  const Placement closing = bestPlacement(shownAtTheEnd, *end);
  const std::optional<Picture> closingPicture = picture();
  ASSERT_TRUE(closingPicture) << "no xwd dump of the window";
  EXPECT_TRUE(blanksShowOnlyTheirBackground(*closingPicture, *end, closing))
      << "the closing screen:\n"
      << shownAtTheEnd.text();
}

}  // namespace
}  // namespace vorpax
