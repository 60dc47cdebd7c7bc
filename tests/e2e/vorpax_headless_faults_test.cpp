// Faults of the score file and of the hand-over, end to end: the headless driver
// plays a real game in a fresh directory where something is wrong, and the
// program reports it with its message and exit code, leaving an old score file
// exactly as it was.

#include <fcntl.h>
#include <linux/fs.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "support/autopilot.h"
#include "support/child_process.h"
#include "support/headless_process.h"

namespace vorpax {
namespace {

using support::inChild;
using support::setImmutable;

namespace fs = std::filesystem;
using support::dumpLines;
using support::HeadlessDirectory;
using support::ProcessResult;
using support::ProcessSetup;

constexpr int kExitFatal = 255;
constexpr int kExitKeysExhausted = 3;

// A score file from an earlier run, in bytes no game of the fixtures writes.
const std::string kOldTable = [] {
  std::string table = "OLD, 999 \r\n";
  for (int i = 0; i < 9; ++i)
    table += ", 0 \r\n";
  return table;
}();

// A game without keys: drones escape, nothing is hit, the score is below 0 and
// the score file is left alone.
const std::string kKeylessGame =
    "key Enter\nkey Space\ntype n\nkey Enter\ntype ACE\nkey Enter\ntype 0\nkey Enter\n";

// A game the autopilot won, so that its score ranks and the file is written.
const support::RecordedGame& winningGame() {
  static const support::RecordedGame game = support::recordWinningGame("ACE");
  return game;
}

// The table the closing screen writes after the winning game.
std::string winningTable() {
  std::string table = "ACE, " + std::to_string(static_cast<int>(winningGame().score)) + " \r\n";
  for (int i = 0; i < 9; ++i)
    table += ", 0 \r\n";
  return table;
}

// How the driver is started: in its directory as it is, or with the fault set
// up around it.
enum class Start {
  Plain,
  WithoutDirectory,  // the directory is removed once the driver stands in it
  NoFreeHandle,      // standard input, output and error take every handle allowed
  OnFullDisk,        // on a tmpfs of one page, which the old score file fills
};

// What a run leaves: its exit code and standard error, the screen at the
// end-of-run pause (25 rows joined, so that a wrapped report reads on), the
// score file and the names in the directory.
struct Outcome {
  int exitCode = -1;
  std::string errors;
  std::optional<std::string> screen;
  std::optional<std::string> scoreFile;
  std::string entries;
};

std::string entriesOf(const fs::path& directory) {
  std::vector<std::string> names;
  std::error_code missing;
  for (fs::directory_iterator it(directory, missing), end; !missing && it != end; ++it)
    names.push_back(it->path().filename().string());
  std::sort(names.begin(), names.end());
  std::string text;
  for (const std::string& name : names)
    text += (text.empty() ? "" : ",") + name;
  return text;
}

// The fatal-error report and the end-of-run pause, on the screen.
bool reports(const Outcome& outcome, const std::string& error) {
  return outcome.screen &&
         outcome.screen->find(error + " in module VORPAX2  at address ") != std::string::npos &&
         outcome.screen->find("Hit any key to return to system") != std::string::npos;
}

struct DriverFaults : ::testing::Test {
  void TearDown() override {
    for (const fs::path& path : immutable)
      setImmutable(path, false);
  }

  fs::path inDirectory(const std::string& name) const { return dir.path() / name; }

  // Makes the file unwritable: the immutable flag for root, whom permission
  // bits do not stop, else the permission bits. Returns "" or why it cannot be.
  std::string makeReadOnly(const std::string& name) {
    if (::geteuid() != 0) {
      return ::chmod(inDirectory(name).c_str(), 0444) == 0 ? "" : "chmod failed";
    }
    if (!setImmutable(inDirectory(name), true)) {
      return std::string("as root, and the immutable flag cannot be set: ") + std::strerror(errno);
    }
    immutable.push_back(inDirectory(name));
    return "";
  }

  // Plays the script (given on standard input) and collects the outcome; the
  // script dumps the screen to another directory at its `screen` line.
  Outcome play(const std::string& script, Start start) {
    const std::string dump = (elsewhere.path() / "screen.txt").string();
    const std::string keys = script + "screen " + dump + "\nkey Esc\n";
    ProcessSetup setup;
    setup.removeDirectory = start == Start::WithoutDirectory;
    if (start == Start::NoFreeHandle) setup.openFileLimit = 3;
    Outcome outcome;
    if (start == Start::OnFullDisk) {
      if (!onFullDisk(keys, outcome)) return outcome;
    } else {
      ProcessResult result = dir.run({}, keys, setup);
      outcome.exitCode = result.exitCode;
      outcome.errors = result.errors;
      outcome.scoreFile = dir.read("SKORAX.DAT");
      outcome.entries = entriesOf(dir.path());
    }
    if (auto text = elsewhere.read("screen.txt")) {
      std::vector<std::string> lines = dumpLines(*text);
      std::string rows;
      for (std::size_t row = 1; row <= 25 && row < lines.size(); ++row)
        rows += lines[row];
      outcome.screen = rows;
    }
    return outcome;
  }

  // In a child with a mount namespace of its own: a tmpfs of one page over the
  // directory, the old score file on it (filling that page), the run, and what
  // is on the tmpfs afterwards. False, with skipReason set, when it cannot be had.
  bool onFullDisk(const std::string& keys, Outcome& outcome) {
    std::string result = inChild([&]() -> std::string {
      auto refused = [](const char* step) {
        return std::string("SKIP ") + step + ": " + std::strerror(errno);
      };
      if (::unshare(CLONE_NEWNS) != 0) return refused("no mount namespace of its own");
      if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return refused("mounts cannot be made private");
      }
      std::string size = "size=" + std::to_string(::sysconf(_SC_PAGESIZE));
      if (::mount("tmpfs", dir.path().c_str(), "tmpfs", 0, size.c_str()) != 0) {
        return refused("no tmpfs");
      }
      dir.write("SKORAX.DAT", kOldTable);
      if (dir.read("SKORAX.DAT") != kOldTable) return "SKIP the old file does not fit";
      ProcessResult run = dir.run({}, keys);
      std::string file = dir.read("SKORAX.DAT").value_or("<missing>");
      return std::to_string(run.exitCode) + "\n" + entriesOf(dir.path()) + "\n" +
             std::to_string(file.size()) + "\n" + file + run.errors;
    });
    if (result.starts_with("SKIP")) {
      skipReason = result;
      return false;
    }
    // The exit code, the entries and the file's length, a line each; the file;
    // standard error.
    std::size_t first = result.find('\n');
    std::size_t second = result.find('\n', first + 1);
    std::size_t third = result.find('\n', second + 1);
    if (third == std::string::npos) {
      ADD_FAILURE() << "the child said: " << result;
      return false;
    }
    outcome.exitCode = std::stoi(result.substr(0, first));
    outcome.entries = result.substr(first + 1, second - first - 1);
    std::size_t length = std::stoul(result.substr(second + 1, third - second - 1));
    outcome.scoreFile = result.substr(third + 1, length);
    outcome.errors = result.substr(std::min(result.size(), third + 1 + length));
    return true;
  }

  HeadlessDirectory dir;        // where the program runs
  HeadlessDirectory elsewhere;  // where its screen dump goes
  std::vector<fs::path> immutable;
  std::string skipReason;
};

// A driver built with the sanitizers cannot run out of handles: their runtime
// takes handles of its own (a pipe to probe memory) and reports false faults.
std::string whyHandlesCannotRunOut() {
#if defined(__SANITIZE_ADDRESS__)
  return "the sanitizer runtime needs file handles of its own";
#else
  return "";
#endif
}

// Where the run's own dump needs a handle too, the driver's complaint about it
// stands for the report it could not show.
void expectReport(const Outcome& outcome, Start start, const char* error) {
  if (start == Start::NoFreeHandle) {
    EXPECT_FALSE(outcome.screen);
    EXPECT_NE(outcome.errors.find("vorpax-headless: cannot write"), std::string::npos)
        << outcome.errors;
  } else if (error) {
    EXPECT_TRUE(reports(outcome, error)) << outcome.screen.value_or("<no dump>");
  }
}

// ---- The fixtures' own premises ----

TEST_F(DriverFaults, WithoutFaultsTheWinningGameWritesTheFileAndTheKeylessOneKeepsIt) {
  ASSERT_GT(winningGame().score, 0);
  dir.write("SKORAX.DAT", kOldTable);
  Outcome won = play(winningGame().script, Start::Plain);
  EXPECT_EQ(won.exitCode, kExitKeysExhausted) << won.errors;  // at the play-again question
  EXPECT_EQ(won.scoreFile, winningTable());
  EXPECT_EQ(won.entries, "SKORAX.DAT");

  dir.write("SKORAX.DAT", kOldTable);
  Outcome lost = play(kKeylessGame + "type N\nkey Enter\n", Start::Plain);
  EXPECT_TRUE(reports(lost, "File not found")) << lost.screen.value_or("<no dump>");
  EXPECT_EQ(lost.exitCode, kExitFatal);
  ASSERT_TRUE(lost.screen);
  EXPECT_NE(lost.screen->find("YOUR SCORE, ACE, WAS-"), std::string::npos) << *lost.screen;
  EXPECT_EQ(lost.scoreFile, kOldTable);
}

// ---- The score file cannot be written ----

struct ScoreFileFault {
  const char* what;
  Start start;
  // Sets the fault up; returns "" or why it cannot be had here.
  std::function<std::string(DriverFaults&)> prepare;
  const char* error;
  std::string entriesAfter;  // the directory afterwards: no temporary left behind
  bool oldFileKept;          // an old SKORAX.DAT was there and must be so still
};

void PrintTo(const ScoreFileFault& fault, std::ostream* out) {
  *out << fault.what;
}

class ScoreFileFaults : public DriverFaults,
                        public ::testing::WithParamInterface<ScoreFileFault> {};

TEST_P(ScoreFileFaults, EndTheRunWithTheirReportAndLeaveTheOldFile) {
  const ScoreFileFault& fault = GetParam();
  std::string refused = fault.prepare(*this);
  if (!refused.empty()) GTEST_SKIP() << refused;
  Outcome outcome = play(winningGame().script, fault.start);
  if (!skipReason.empty()) GTEST_SKIP() << skipReason;

  // A write that went through would have led on to the play-again question.
  EXPECT_EQ(outcome.exitCode, kExitFatal) << outcome.errors;
  expectReport(outcome, fault.start, fault.error);
  if (fault.oldFileKept) {
    EXPECT_EQ(outcome.scoreFile, kOldTable);
  }
  EXPECT_EQ(outcome.entries, fault.entriesAfter);
}

std::string withOldFile(DriverFaults& test) {
  test.dir.write("SKORAX.DAT", kOldTable);
  return "";
}

std::string nothingFirst(DriverFaults&) {
  return "";
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ScoreFileFaults,
    ::testing::Values(ScoreFileFault{"ReadOnlyFile", Start::Plain,
                                     [](DriverFaults& test) {
                                       withOldFile(test);
                                       return test.makeReadOnly("SKORAX.DAT");
                                     },
                                     "Path/File access error", "SKORAX.DAT", true},
                      ScoreFileFault{"DirectoryInItsPlace", Start::Plain,
                                     [](DriverFaults& test) {
                                       fs::create_directory(test.inDirectory("SKORAX.DAT"));
                                       test.dir.write("SKORAX.DAT/KEPT", kOldTable);
                                       return std::string();
                                     },
                                     "Path/File access error", "SKORAX.DAT", false},
                      ScoreFileFault{"NoCurrentDirectory", Start::WithoutDirectory, nothingFirst,
                                     "Path not found", "", false},
                      ScoreFileFault{"FullDisk", Start::OnFullDisk, nothingFirst, "Disk full",
                                     "SKORAX.DAT", true},
                      ScoreFileFault{"NoFreeFileHandle", Start::NoFreeHandle,
                                     [](DriverFaults& test) {
                                       withOldFile(test);
                                       return whyHandlesCannotRunOut();
                                     },
                                     "Too many files", "SKORAX.DAT", true}),
    [](const ::testing::TestParamInfo<ScoreFileFault>& info) { return info.param.what; });

TEST_F(DriverFaults, TheFileInTheDirectoryInTheScoreFilesPlaceIsUntouched) {
  fs::create_directory(inDirectory("SKORAX.DAT"));
  dir.write("SKORAX.DAT/KEPT", kOldTable);
  Outcome outcome = play(winningGame().script, Start::Plain);
  EXPECT_TRUE(reports(outcome, "Path/File access error"));
  EXPECT_EQ(dir.read("SKORAX.DAT/KEPT"), kOldTable);
  EXPECT_EQ(entriesOf(inDirectory("SKORAX.DAT")), "KEPT");
}

// ---- MENU.EXE cannot be started ----

std::string randomBytes(std::size_t n, unsigned seed) {
  std::mt19937 engine(seed);
  std::string bytes;
  for (std::size_t i = 0; i < n; ++i)
    bytes.push_back(static_cast<char>(engine() & 0xFF));
  return bytes;
}

struct HandOverFault {
  const char* what;
  Start start;
  std::function<void(const HeadlessDirectory&)> prepare;  // puts MENU.EXE in place
  const char* error;                                      // the report on the screen, or nullptr
  const char* failure;  // what standard error shows instead, or nullptr
};

void PrintTo(const HandOverFault& fault, std::ostream* out) {
  *out << fault.what;
}

class HandOverFaults : public DriverFaults, public ::testing::WithParamInterface<HandOverFault> {};

void menuFile(const HeadlessDirectory& dir, const std::string& bytes, mode_t mode) {
  dir.write("MENU.EXE", bytes);
  ::chmod((dir.path() / "MENU.EXE").c_str(), mode);
}

constexpr const char* kBadFormat = "\nrun-time error R6006\n- bad format on exec\n";

TEST_P(HandOverFaults, EndTheRunWithTheirMessageAndLeaveTheOldFile) {
  const HandOverFault& fault = GetParam();
  if (fault.start == Start::NoFreeHandle && !whyHandlesCannotRunOut().empty()) {
    GTEST_SKIP() << whyHandlesCannotRunOut();
  }
  dir.write("SKORAX.DAT", kOldTable);
  fault.prepare(dir);
  const std::optional<std::string> menu = dir.read("MENU.EXE");
  Outcome outcome = play(kKeylessGame + "type N\nkey Enter\n", fault.start);

  EXPECT_EQ(outcome.exitCode, kExitFatal) << outcome.errors;
  expectReport(outcome, fault.start, fault.error);
  if (fault.failure) {
    EXPECT_EQ(outcome.errors, fault.failure);
    // This program is gone by then: no pause, and no key after the answer is read.
    EXPECT_FALSE(outcome.screen);
  }
  EXPECT_EQ(outcome.scoreFile, kOldTable);
  EXPECT_EQ(dir.read("MENU.EXE"), menu);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, HandOverFaults,
    ::testing::Values(HandOverFault{"NotExecutable", Start::Plain,
                                    [](const HeadlessDirectory& dir) {
                                      menuFile(dir, "#!/bin/sh\nexit 7\n", 0644);
                                    },
                                    nullptr, kBadFormat},
                      HandOverFault{"NotAProgram", Start::Plain,
                                    [](const HeadlessDirectory& dir) {
                                      menuFile(dir, "\x01\x02" + randomBytes(4000, 1), 0755);
                                    },
                                    nullptr, kBadFormat},
                      HandOverFault{"SignatureButNoProgram", Start::Plain,
                                    [](const HeadlessDirectory& dir) {
                                      menuFile(dir, "MZ" + randomBytes(4000, 2), 0755);
                                    },
                                    nullptr, kBadFormat},
                      HandOverFault{"Directory", Start::Plain,
                                    [](const HeadlessDirectory& dir) {
                                      fs::create_directory(dir.path() / "MENU.EXE");
                                    },
                                    "Bad file mode", nullptr},
                      HandOverFault{"NoFreeFileHandle", Start::NoFreeHandle,
                                    [](const HeadlessDirectory& dir) {
                                      menuFile(dir, "#!/bin/sh\nexit 7\n", 0755);
                                    },
                                    "Too many files", nullptr}),
    [](const ::testing::TestParamInfo<HandOverFault>& info) { return info.param.what; });

}  // namespace
}  // namespace vorpax
