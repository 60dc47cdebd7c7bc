// The headless driver as a whole, run as its own process in a fresh directory:
// the exit codes, the dumps and the hand-over, as replays and bug reports use them.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/headless_process.h"
#include "support/shell.h"

namespace vorpax {
namespace {

using support::dumpLines;
using support::HeadlessDirectory;
using support::ProcessResult;

constexpr int kExitKeysExhausted = 3;
constexpr int kExitUsage = 2;

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i)
    out += s;
  return out;
}
// A row of the dump: blanks up to the column, the text, blanks to the width.
std::string rowWith(int width, int column, const std::string& text) {
  int glyphs = 0;  // UTF-8: every byte that does not continue a sequence starts a glyph
  for (char c : text)
    glyphs += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return std::string(static_cast<std::size_t>(column - 1), ' ') + text +
         std::string(static_cast<std::size_t>(width - (column - 1) - glyphs), ' ');
}

struct HeadlessDriver : ::testing::Test {
  // Runs the driver on a script file with both dumps requested.
  ProcessResult runScript(const std::string& script) {
    dir.write("keys.txt", script);
    return dir.run({"--script", "keys.txt", "--screen", "screen.txt", "--sound", "sound.txt"});
  }
  std::vector<std::string> screen(const std::string& file = "screen.txt") {
    auto dump = dir.read(file);
    if (!dump) return {};
    return dumpLines(*dump);
  }

  HeadlessDirectory dir;
};

const std::string kRule = repeat("═", 80);

TEST_F(HeadlessDriver, WithoutKeysItStopsAtTheCreditsAt80Columns) {
  ProcessResult result = runScript("# nothing typed\n");
  EXPECT_EQ(result.exitCode, kExitKeysExhausted) << result.errors;
  auto lines = screen();
  ASSERT_EQ(lines.size(), 51u);
  EXPECT_TRUE(lines[0].starts_with("80 19 1 ")) << lines[0];
  EXPECT_EQ(lines[1], kRule);
  EXPECT_EQ(lines[2], rowWith(80, 34, "VORPAX  #5103-B"));
  EXPECT_EQ(lines[5], rowWith(80, 39, "LHSC"));
  EXPECT_EQ(lines[8], rowWith(80, 25, "LAKEVIEW HOBBY SOFTWARE CIRCLE"));
  EXPECT_EQ(lines[11], rowWith(80, 19, "p.o. box 77310, brindlewood, west arvona 60917"));
  EXPECT_EQ(lines[12], kRule);
  EXPECT_EQ(lines[18], rowWith(80, 28, "PRESS ANY KEY TO CONTINUE"));
  // LHSC blinks in light grey; the name above it is plain light grey.
  EXPECT_EQ(lines[25 + 5].substr(2 * 38, 8), "87878787");
  EXPECT_EQ(lines[25 + 2].substr(2 * 33, 2), "07");
  EXPECT_EQ(dir.read("sound.txt"), "");
}

TEST_F(HeadlessDriver, TheScriptCanComeOnStandardInput) {
  ProcessResult result = dir.run({"--screen", "screen.txt"}, "key Enter\n");
  EXPECT_EQ(result.exitCode, kExitKeysExhausted) << result.errors;
  auto lines = screen();
  ASSERT_EQ(lines.size(), 51u);
  EXPECT_TRUE(lines[0].starts_with("40 ")) << lines[0];  // the banner switched to 40 columns
}

TEST_F(HeadlessDriver, AKeyShowsTheBannerAndAScreenLineDumpsWhatIsShownThen) {
  ProcessResult result = runScript("screen credits.txt\n+50 key F1\n");
  EXPECT_EQ(result.exitCode, kExitKeysExhausted) << result.errors;
  auto credits = screen("credits.txt");
  ASSERT_EQ(credits.size(), 51u);
  EXPECT_EQ(credits[1], kRule);
  auto banner = screen();
  ASSERT_EQ(banner.size(), 51u);
  EXPECT_EQ(banner[0], "40 24 1 0");
  EXPECT_EQ(banner[5], rowWith(40, 19, "QRT"));
  EXPECT_EQ(banner[11], rowWith(40, 9, "│       VORPAX        │"));
  EXPECT_EQ(banner[23], rowWith(40, 6, "Press space bar to continue..."));
  EXPECT_EQ(banner[25 + 11].substr(2 * 8, 2), "09");
  // The banner's one beep, and nothing else.
  auto sound = dir.read("sound.txt");
  ASSERT_TRUE(sound);
  EXPECT_TRUE(sound->starts_with("beep ")) << *sound;
  EXPECT_EQ(sound->find('\n'), sound->size() - 1) << *sound;
}

TEST_F(HeadlessDriver, FaultyScriptsAndCommandLinesEndWithCode2AndOneLine) {
  dir.write("keys.txt", "key Enter\nkey Entr\n");
  const std::vector<std::vector<std::string>> commandLines = {
      {"--script", "keys.txt", "--screen", "screen.txt"},  // the faulty key name
      {"--script", "missing.txt", "--screen", "screen.txt"},
      {"--screen", "screen.txt", "--keys", "keys.txt"},
      {"--screen"},
      {"--screen", "screen.txt", "--screen", "other.txt"},
      {"keys.txt"},
  };
  for (const auto& args : commandLines) {
    ProcessResult result = dir.run(args);
    std::string shown = args[0] + " ...";
    EXPECT_EQ(result.exitCode, kExitUsage) << shown;
    ASSERT_FALSE(result.errors.empty()) << shown;
    EXPECT_EQ(result.errors.find('\n'), result.errors.size() - 1) << result.errors;
    EXPECT_FALSE(dir.read("screen.txt")) << shown;
  }
  ProcessResult badName = dir.run(commandLines[0]);
  EXPECT_NE(badName.errors.find("keys.txt"), std::string::npos) << badName.errors;
  EXPECT_NE(badName.errors.find("line 2"), std::string::npos) << badName.errors;
  EXPECT_NE(badName.errors.find("\"Entr\""), std::string::npos) << badName.errors;
}

// A script that cannot be had (a directory, a closed standard input, one with
// no end, a faulty line quoting control bytes) ends the driver with code 2 and
// one line, which shows outside bytes escaped.
TEST_F(HeadlessDriver, ScriptsThatCannotBeHadEndWithCode2AndOneLine) {
  std::filesystem::create_directory(dir.path() / "folder");
  dir.write("hostile.txt", std::string("key Enter\x1b]2;INJECTED\x07\x1b[2J\0!\n", 29));
  dir.write("backwards.txt", "@100 key Enter\n@50 key Enter\n");
  const std::string driver = support::shellQuoted(support::headlessDriver()->string());
  struct Case {
    const char* name;
    std::string command;  // run in the directory, standard error to standard output
    const char* says;
  };
  const Case cases[] = {
      {"a directory", driver + " --script folder",
       "cannot read the script \"folder\": Is a directory"},
      {"a closed standard input", driver + " <&-",
       "cannot read the script from standard input: Bad file descriptor"},
      {"no end", driver + " --script /dev/zero",
       "the script \"/dev/zero\" is larger than 8 MiB, more than any script needs"},
      {"control bytes", driver + " --script hostile.txt",
       "hostile.txt: line 1: unknown key name \"Enter\\x1b]2;INJECTED\\x07\\x1b[2J\\x00!\""},
      {"times that go back", driver + " --script backwards.txt",
       "backwards.txt: line 2: this time comes before the time of line 1: @ times run forward"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int status = 0;
    const std::string output = support::runShell(
        "cd " + support::shellQuoted(dir.path().string()) + " && " + c.command + " 2>&1", &status);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), kExitUsage) << output;
    EXPECT_EQ(output, std::string("vorpax-headless: ") + c.says + "\n");
  }
}

// A recording cut off in its last line (the disk filled up as it was written)
// plays its whole lines, and says that it ends early.
TEST_F(HeadlessDriver, ARecordingCutOffMidLinePlaysItsWholeLines) {
  dir.write("game.rec",
            "# vorpax recording made by vorpax on 2026-12-21 10:00:00 UTC; replay it with "
            "vorpax-headless --script FILE\n@1000t key Enter\n@6049311");
  ProcessResult cut = dir.run({"--script", "game.rec", "--screen", "screen.txt"});
  EXPECT_EQ(cut.exitCode, kExitKeysExhausted);
  EXPECT_EQ(
      cut.errors,
      "vorpax-headless: game.rec: the recording ends early: line 3 is cut off and left out\n");
  const std::vector<std::string> cutScreen = screen();

  dir.write("whole.rec", "key Enter\n");
  ProcessResult whole = dir.run({"--script", "whole.rec", "--screen", "screen.txt"});
  EXPECT_EQ(whole.exitCode, kExitKeysExhausted);
  EXPECT_EQ(screen(), cutScreen) << "the cut recording's whole line was not played";
  EXPECT_FALSE(cutScreen.empty());
}

// Through the opening screens and the player entry into a game without keys.
const std::string kKeylessGame =
    "key Enter\n"          // credits
    "key Space\n"          // banner
    "type n\nkey Enter\n"  // no instructions
    "type ACE\nkey Enter\n"
    "type 0\nkey Enter\n";

TEST_F(HeadlessDriver, AGameWithoutKeysEndsAtThePlayAgainQuestion) {
  ProcessResult result = runScript(kKeylessGame);
  EXPECT_EQ(result.exitCode, kExitKeysExhausted) << result.errors;
  auto lines = screen();
  ASSERT_EQ(lines.size(), 51u);
  const std::string question = "PLAY AGAIN (Y OR N)? ";
  EXPECT_EQ(lines[0], "40 22 " + std::to_string(question.size() + 1) + " 0");
  EXPECT_EQ(lines[2], rowWith(40, 2, "HIGH SCORES...."));
  EXPECT_EQ(lines[22], rowWith(40, 1, question));
  ASSERT_TRUE(lines[17].starts_with("YOUR SCORE, ACE, WAS")) << lines[17];
  // The score file is written exactly when the score ranks on the empty table.
  bool negative = lines[17][20] == '-';
  EXPECT_EQ(dir.read("SKORAX.DAT").has_value(), !negative) << lines[17];
  // The game's tones come after the banner's beep.
  auto sound = dir.read("sound.txt");
  ASSERT_TRUE(sound);
  EXPECT_TRUE(sound->starts_with("beep ")) << *sound;
  EXPECT_NE(sound->find("\ntone "), std::string::npos) << *sound;
}

TEST_F(HeadlessDriver, AnswersOtherThanCapitalYHandOverToMenuWithTheSameCommandLine) {
  dir.write("MENU.EXE",
            "#!/bin/sh\nprintf '%s\\n' \"$@\" > menu-args.txt\npwd >> menu-args.txt\nexit 7\n");
  ASSERT_EQ(::chmod((dir.path() / "MENU.EXE").c_str(), 0755), 0);
  ProcessResult result = runScript(kKeylessGame + "type y\nkey Enter\n");
  EXPECT_EQ(result.exitCode, 7) << result.errors;  // MENU's own
  std::string cwd = std::filesystem::canonical(dir.path()).string();
  EXPECT_EQ(dir.read("menu-args.txt"),
            "--script\nkeys.txt\n--screen\nscreen.txt\n--sound\nsound.txt\n" + cwd + "\n");
  // The dumps were written before the hand-over.
  EXPECT_EQ(screen().size(), 51u);
  EXPECT_TRUE(dir.read("sound.txt"));
}

// The signal mask as /proc/self/status shows it: "SigBlk:\t0000000000000000".
std::string blockedSignals(const std::string& status) {
  const std::size_t at = status.find("SigBlk:");
  if (at == std::string::npos) return {};
  return status.substr(at, status.find('\n', at) - at);
}

// The driver takes its ending signals on a thread of its own, the others
// blocking them: the program it hands over to finds the mask it was started with.
TEST_F(HeadlessDriver, TheProgramHandedOverToFindsTheSignalMaskTheDriverFound) {
  // Perl (Debian's perl-base), since the shell sets a mask of its own.
  dir.write("MENU.EXE",
            "#!/usr/bin/perl\nopen(my $in, '<', '/proc/self/status') or exit 4;\n"
            "open(my $out, '>', 'menu-status.txt') or exit 5;\nprint {$out} <$in>;\n");
  ASSERT_EQ(::chmod((dir.path() / "MENU.EXE").c_str(), 0755), 0);
  ProcessResult result = runScript(kKeylessGame + "type n\nkey Enter\n");
  ASSERT_EQ(result.exitCode, 0) << result.errors;
  const std::optional<std::string> menu = dir.read("menu-status.txt");
  ASSERT_TRUE(menu);
  std::ifstream own("/proc/self/status");
  const std::string ours((std::istreambuf_iterator<char>(own)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(blockedSignals(ours).empty());
  EXPECT_EQ(blockedSignals(*menu), blockedSignals(ours));
}

// A signal ends the driver at once, as the signal does, even while it waits
// for its script on standard input.
TEST(HeadlessDriverSignals, EndTheDriverAtOnceWhileItReadsItsScript) {
  const std::optional<std::filesystem::path> driver = support::headlessDriver();
  ASSERT_TRUE(driver);
  for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(signal);
    int input[2];
    ASSERT_EQ(::pipe(input), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::dup2(input[0], STDIN_FILENO);
      ::close(input[0]);
      ::close(input[1]);
      ::execl(driver->c_str(), driver->c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(input[0]);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // reading by now
    ASSERT_EQ(::kill(pid, signal), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ::close(input[1]);
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), signal);
  }
}

TEST_F(HeadlessDriver, AMissingMenuIsAFatalErrorThatWaitsForAKey) {
  ProcessResult waiting = runScript(kKeylessGame + "type N\nkey Enter\n");
  EXPECT_EQ(waiting.exitCode, kExitKeysExhausted) << waiting.errors;
  auto lines = screen();
  ASSERT_EQ(lines.size(), 51u);
  bool reported = false, paused = false;
  for (int row = 1; row <= 25; ++row) {
    reported = reported || lines[row].starts_with("File not found in module VORPAX2  at add");
    paused = paused || lines[row] == rowWith(40, 1, "Hit any key to return to system");
  }
  EXPECT_TRUE(reported && paused);

  ProcessResult ended = runScript(kKeylessGame + "type N\nkey Enter\nkey Esc\n");
  EXPECT_EQ(ended.exitCode, 255) << ended.errors;
}

TEST_F(HeadlessDriver, CapitalYPlaysAgainFromThePlayerEntry) {
  ProcessResult result = runScript(kKeylessGame + "type Y\nkey Enter\ntype BEA\nkey Enter\n");
  EXPECT_EQ(result.exitCode, kExitKeysExhausted) << result.errors;
  // The name question of the second game, on the 40-column screen.
  auto lines = screen();
  ASSERT_EQ(lines.size(), 51u);
  EXPECT_EQ(lines[0],
            "40 15 " + std::to_string(std::string("YOUR LAST SCORE ? ").size() + 1) + " 0");
  EXPECT_EQ(lines[1], rowWith(40, 1, "AH....YOUR NAME PLEASE ? BEA"));
  EXPECT_EQ(lines[15], rowWith(40, 1, "YOUR LAST SCORE ? "));
}

}  // namespace
}  // namespace vorpax
