#include "console/program_control.h"
#include "headless/headless_platform.h"
#include "posix/posix_files.h"
#include "posix/posix_system.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "console/fatal_error.h"
#include "console/output_file.h"
#include "console/sound.h"
#include "headless/headless.h"
#include "support/fatal.h"
#include "support/headless_console.h"

namespace vorpax {
namespace {

namespace fs = std::filesystem;

// Gives "<missing>" when the file cannot be opened, so a comparison can tell an absent file from
// an empty one.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<missing>";
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The unnamed stream is destroyed at the end of its statement, so the bytes are written and the
// file closed before the mode changes. Setting the mode afterwards also makes it exact, whatever
// the process umask is.
void writeFile(const std::string& path, const std::string& bytes, fs::perms mode) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  fs::permissions(path, mode);
}

// A fresh directory, current while the test runs, removed afterwards.
class TemporaryDirectory {
 public:
  TemporaryDirectory() {
    std::string pattern = (fs::temp_directory_path() / "vorpax-control-XXXXXX").string();
    // mkdtemp overwrites the X's in place, which is why the pattern is a mutable string and path_
    // is taken from it only afterwards. If this throws, the destructor does not run, so the unset
    // previous_ is never used.
    if (::mkdtemp(pattern.data()) == nullptr)
      throw fs::filesystem_error("mkdtemp", std::error_code(errno, std::generic_category()));
    path_ = pattern;
    previous_ = fs::current_path();
    fs::current_path(path_);
  }
  ~TemporaryDirectory() {
    // Steps out first, so that the directory being removed is not the current one. The error_code
    // overload reports a failed removal through its argument; a filesystem exception leaving a
    // destructor would end the process.
    fs::current_path(previous_);
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  // A copy would change the directory back and remove the tree a second time.
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
  fs::path previous_;
};

// The rows of the screen without their trailing blanks.
std::vector<Text> rowsOf(const TextScreen& screen) {
  std::vector<Text> rows;
  for (int row = 1; row <= kScreenRows; ++row) {
    Text text = rowText(screen, row);
    // For "AB" followed by blanks the last non-blank is at 1 and erasing starts at 2. For an
    // entirely blank row the search gives npos, npos + 1 wraps to 0, and the row becomes empty.
    text.erase(text.find_last_not_of(' ') + 1);
    rows.push_back(text);
  }
  return rows;
}

// Pads the expected rows with empty ones up to the screen height, so they compare equal to what
// rowsOf returns and the rows below the text are checked to be blank too.
std::vector<Text> screenRows(std::vector<Text> top) {
  top.resize(kScreenRows);
  return top;
}

// The first argument is 30 whatever the character, so keys made here differ only in their
// character. The cast keeps a char above 127 from arriving as a negative number.
KeyEvent letter(char c) {
  return characterKey(30, static_cast<std::uint8_t>(c));
}

// Passes everything on to the script and notes every wait for a key, with the
// screen as it stands then.
class WatchingPacer final : public Pacer {
 public:
  // One idle call as it was met. The rows are a copy, so clearing the screen later does not alter
  // them.
  struct Wait {
    IdleKind kind;
    ProgramTicks at;
    std::vector<Text> rows;
  };

  explicit WatchingPacer(Pacer& inner) : inner_(inner) {}
  // Not recorded: time that merely passes leaves no entry in waits.
  PaceDecision reachTime(ProgramTicks now) override { return inner_.reachTime(now); }
  ProgramTicks idle(ProgramTicks now, IdleKind kind) override {
    // Recorded before the inner pacer is asked, because that call may press the scripted key. An
    // entry is made whatever the kind, so tests check kind themselves. The screen pointer must be
    // set by now; it is not tested for null.
    waits.push_back({kind, now, rowsOf(*screen)});
    return inner_.idle(now, kind);
  }

  const TextScreen* screen = nullptr;
  std::vector<Wait> waits;

 private:
  Pacer& inner_;
};

// A console on headless stand-ins with a system that notes the end of the run.
struct Rig {
  Rig() {
    // Set here and not in an initializer, because the console is built from the pacer and so comes
    // after it.
    pacer.screen = &console.screen;
    // Copies the state at the moment of leaving; without a copy, later drawing or presenting could
    // not be told from what came before. The lambda holds this, which is one reason a Rig must
    // stay where it was built.
    headless.onLeave = [this] {
      screenAtLeave = console.screen;
      presentsAtLeave = display.presents;
    };
  }
  Rig(const Rig&) = delete;
  Rig& operator=(const Rig&) = delete;

  PosixFiles files;  // the console's files are real, in the test's own directory
  PosixSystem posix;
  Keyboard keyboard;
  // Members are built in the order of declaration: the files, the system and the keyboard must
  // precede this one, which takes them, and the console must follow the pacer and this one. The
  // references below are shorthands for parts of it.
  HeadlessPlatform headless{keyboard, &files, &posix};
  CountingDisplay& display = headless.display;
  RecordingSpeaker& speaker = headless.speaker;
  ScriptedPacer& script = headless.pacer;
  WatchingPacer pacer{script};
  HeadlessPlatform& system = headless;
  Console console{headless.platform(pacer), keyboard};
  // Empty until the console is left, so a test can tell a run that never left it from one that
  // left it blank.
  std::optional<TextScreen> screenAtLeave;
  std::uint64_t presentsAtLeave = 0;
};

// GoogleTest builds a new fixture object for each test, so the recorded waits, leaves and
// presentations start from nothing every time.
class ProgramControlTest : public testing::Test, protected Rig {
 protected:
  int run(const std::function<void()>& body) { return runToEnd(console, body); }

  // The screen the console was left with is the start mode, freshly set.
  void expectStartModeRestored() {
    // A failed ASSERT returns from this helper but not from the test that called it; here it keeps
    // the empty optional from being dereferenced.
    ASSERT_TRUE(screenAtLeave.has_value());
    const TextScreen& screen = *screenAtLeave;
    EXPECT_EQ(screen.width, 80);
    for (const Cell& cell : screen.cells)
      ASSERT_EQ(cell, Cell{});
    EXPECT_EQ(screen.cursorRow, 1);
    EXPECT_EQ(screen.cursorColumn, 1);
    EXPECT_TRUE(screen.cursorVisible);
    EXPECT_FALSE(screen.legendShown);
  }
  // Left exactly once, after the last presentation, which showed the final screen.
  void expectConsoleLeftOnce() {
    EXPECT_EQ(system.leaves, 1);
    EXPECT_GT(presentsAtLeave, 0u);
    // Equal counts mean nothing was presented after the console was left; the check above rules
    // out the trivial match of 0 with 0.
    EXPECT_EQ(presentsAtLeave, display.presents);
  }
};

// --- resetAll -------------------------------------------------------------------

TEST_F(ProgramControlTest, ResetAllSilencesClosesAndClearsThenTurnsTrapsOffLeavingScreenAndKeys) {
  TemporaryDirectory directory;
  tone(console, 440, 18.2f);  // about a second
  advanceTime(console, 5 * kTicksPerEngineStep);
  // The tone must still be sounding here, or the stop looked for below could have come from its
  // natural end.
  ASSERT_TRUE(console.tones.playing);
  openOutput(console.files, "skorax.dat", 1);
  writeText(console.files, 1, "ACE,", PrintEnd::NewLine);
  armTrap(console.keyboard, TrapKey::F1, [] {});
  armTrap(console.keyboard, TrapKey::CursorDown, [] {});
  console.keyboard.keyDown(letter('A'));
  console.keyboard.keyDown(letter('B'));
  setWidth(console.screen, 40);
  setColour(console.screen, 14, 1);
  printText(console.screen, "HELLO", PrintEnd::Stay);
  // Copies taken just before the call, so what must survive the reset is compared with its state
  // after the typing, colouring and printing above.
  const TextScreen screenBefore = console.screen;
  const RandomSource randomBefore = console.random;
  const std::uint64_t stepNow = engineStepAt(console.now);

  // Counted because the checks inside the callback would silently be skipped if it were not
  // called.
  int cleared = 0;
  resetAll(console, 21000, [&] {
    ++cleared;
    // By now the sound is off and the file written; the traps go off only after.
    EXPECT_EQ(speaker.events.back(), (SoundEvent{SoundEvent::Kind::Stop, stepNow, 0, 0}));
    EXPECT_FALSE(console.tones.playing);
    EXPECT_TRUE(console.files.open.empty());
    EXPECT_EQ(readFile("SKORAX.DAT"), "ACE,\r\n");
    EXPECT_EQ(console.keyboard.traps[0].state, TrapState::Armed);
  });

  EXPECT_EQ(cleared, 1);
  for (int i = 0; i < kTrapKeyCount; ++i) {
    EXPECT_EQ(console.keyboard.traps[i].state, TrapState::Off);
    EXPECT_FALSE(console.keyboard.traps[i].handler);
    EXPECT_FALSE(console.keyboard.trapOn[i].load());
  }
  EXPECT_EQ(takeKey(console.keyboard)->character, 'A');
  EXPECT_EQ(takeKey(console.keyboard)->character, 'B');
  EXPECT_EQ(console.screen.cells, screenBefore.cells);
  EXPECT_EQ(console.screen.width, 40);
  EXPECT_EQ(console.screen.cursorColumn, screenBefore.cursorColumn);
  EXPECT_EQ(console.screen.attribute, screenBefore.attribute);
  EXPECT_EQ(console.random.state, randomBefore.state);
  EXPECT_EQ(console.now, 5 * kTicksPerEngineStep);  // nothing waited
}

// --- the end of the run -----------------------------------------------------------

TEST_F(ProgramControlTest, FatalErrorIsReportedAtTheCursorThenThePauseWaitsForAFreshKey) {
  printText(console.screen, "SCORE", PrintEnd::Stay);
  // Three keys tell the rules apart. X and Y arrive before the wait and must be dropped; if either
  // served as the answer, no wait would be recorded and Z would stay unused in the script. Z comes
  // only once the console is idle.
  console.keyboard.keyDown(letter('X'));            // typed ahead
  script.pressAt(kEndPauseTicks / 2, letter('Y'));  // typed during the short pause
  script.pressWhenIdle(letter('Z'));                // the answer

  // The two numbers appear as four upper-case hexadecimal digits each, so 0x0C3D keeps its leading
  // zero and reads 0C3D.
  int code = run([] { throw FatalError{"Disk full", 0x1A2B, 0x0C3D}; });

  EXPECT_EQ(code, kExitFatal);
  const std::vector<Text> expected = screenRows({
      "SCORE",
      "Disk full in module VORPAX2  at address 1A2B:0C3D",
      "",
      "Hit any key to return to system",
  });
  ASSERT_EQ(pacer.waits.size(), 1u);  // only Z ended the wait
  EXPECT_EQ(pacer.waits[0].kind, IdleKind::WaitKey);
  EXPECT_GE(pacer.waits[0].at, kEndPauseTicks);
  EXPECT_EQ(pacer.waits[0].rows, expected);
  EXPECT_TRUE(script.exhausted());
  EXPECT_TRUE(keyQueueEmpty(console.keyboard));
  // Still 80 columns: nothing is cleared, the key is not shown, a line end follows.
  ASSERT_TRUE(screenAtLeave.has_value());
  EXPECT_EQ(rowsOf(*screenAtLeave), expected);
  // The prompt stands on row 4, and the line end after the key brings the cursor to row 5, column
  // 1.
  EXPECT_EQ(screenAtLeave->cursorRow, 5);
  EXPECT_EQ(screenAtLeave->cursorColumn, 1);
  EXPECT_TRUE(screenAtLeave->cursorVisible);
  expectConsoleLeftOnce();
}

// One way for a run to end, with the exit code it must give and whether it waits for a key first.
struct EndCase {
  const char* name;
  std::function<void(Console&)> end;
  int exitCode;
  bool pause;
};

// GoogleTest finds this by the type of its argument and uses it in messages; otherwise it would
// print the bytes of the struct.
void PrintTo(const EndCase& c, std::ostream* os) {
  *os << c.name;
}

const EndCase kEndCases[] = {
    {"BodyReturns", [](Console&) {}, kExitOrdinary, false},
    {"EndProgram", [](Console& console) { endProgram(console); }, kExitOrdinary, false},
    {"BreakEnd", [](Console& console) { breakEnd(console); }, kExitOrdinary, true},
    {"FatalError", [](Console&) { raiseFatal(error::kOverflow); }, kExitFatal, true},
};

class RunEnds : public ProgramControlTest, public testing::WithParamInterface<EndCase> {};

TEST_P(RunEnds, ExitCodePauseAndTheStartDisplayPutBack) {
  const EndCase& c = GetParam();
  // Scripted for every case, though those without a pause leave the key unpressed.
  script.pressWhenIdle(letter('K'));
  tone(console, 440, 18.2f);

  int code = run([&] {
    // Width, key line and colour are all moved away from the start mode, so that finding it at the
    // end proves it was put back and not merely left alone.
    setWidth(console.screen, 40);
    showKeyLine(console.screen);
    setColour(console.screen, 14, 1);
    printText(console.screen, "PLAYING");
    c.end(console);
  });

  EXPECT_EQ(code, c.exitCode);
  EXPECT_FALSE(console.tones.playing);
  EXPECT_EQ(speaker.events.back().kind, SoundEvent::Kind::Stop);
  // Has to stop the test on a mismatch, since waits[0] is read below.
  ASSERT_EQ(pacer.waits.size(), c.pause ? 1u : 0u);
  if (c.pause) {
    EXPECT_EQ(pacer.waits[0].kind, IdleKind::WaitKey);
    EXPECT_EQ(pacer.waits[0].rows[0], "PLAYING");  // the 40-column screen, not yet cleared
    // Looks on any row, but the row must match the prompt entirely once its trailing blanks are
    // gone.
    EXPECT_NE(std::find(pacer.waits[0].rows.begin(), pacer.waits[0].rows.end(), Text(kHitAnyKey)),
              pacer.waits[0].rows.end());
  }
  expectStartModeRestored();
  expectConsoleLeftOnce();
}

// The generator puts the case name in place of an index. GoogleTest wants such names unique and
// made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Ends, RunEnds, testing::ValuesIn(kEndCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct FailingEndCase {
  const char* name;
  std::function<void(Console&)> end;
  // A view and not a copy: the text it refers to has to outlive the table.
  std::string_view reported;
};

void PrintTo(const FailingEndCase& c, std::ostream* os) {
  *os << c.name;
}

const FailingEndCase kFailingEndCases[] = {
    {"BodyReturns", [](Console&) {}, error::kDiskFull},
    {"EndProgram", [](Console& console) { endProgram(console); }, error::kDiskFull},
    {"BreakEnd", [](Console& console) { breakEnd(console); }, error::kDiskFull},
    // The first error is the one the player reads.
    {"EarlierFatalError", [](Console&) { raiseFatal(error::kOverflow); }, error::kOverflow},
};

class FailingEnds : public ProgramControlTest,
                    public testing::WithParamInterface<FailingEndCase> {};

TEST_P(FailingEnds, FileThatCannotBeWrittenOutIsReportedOnceAndTheEndGoesOn) {
  const FailingEndCase& c = GetParam();
  TemporaryDirectory directory;
  openOutput(console.files, "SKORAX.DAT", 1);
  writeText(console.files, 1, "ACE", PrintEnd::NewLine);
  int writes = 0;
  // Installed after the text was written, so the single attempt counted below shows that the bytes
  // were still held back and went out only as the run ended. Returning 0 means that no byte was
  // accepted, without an error being signalled.
  files.writeBytes = [&](int, const void*, std::size_t) {
    ++writes;
    return ssize_t{0};  // the disk takes nothing more
  };
  script.pressWhenIdle(letter('K'));

  int code = run([&] { c.end(console); });

  EXPECT_EQ(code, kExitFatal);
  EXPECT_EQ(writes, 1);  // not retried
  ASSERT_EQ(pacer.waits.size(), 1u);
  const std::vector<Text>& rows = pacer.waits[0].rows;
  // Counts by the wording common to such reports, whatever the error, so a second report of
  // another error would be noticed as well.
  auto reports = std::count_if(rows.begin(), rows.end(), [](const Text& row) {
    return row.find(" in module VORPAX2  at address ") != Text::npos;
  });
  EXPECT_EQ(reports, 1);
  // Compares only the beginning, as the module and an address follow the error text on the same
  // row.
  EXPECT_EQ(rows[1].substr(0, c.reported.size()), c.reported);
  EXPECT_EQ(rows[3], kHitAnyKey);
  expectConsoleLeftOnce();
}

INSTANTIATE_TEST_SUITE_P(Ends, FailingEnds, testing::ValuesIn(kFailingEndCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- runProgram: the name and the checks -------------------------------------------

struct NameCase {
  Text name;
  Text path;  // empty: "Bad file name"
};

TEST(ProgramFileName, UpperCasedWithExeAppendedOnlyWithoutExtension) {
  // An empty path marks a name to be refused. "MENU." keeps its form because the dot alone counts
  // as an extension. The length 5 in the last case keeps the zero byte inside the name; a plain
  // literal would end at "ME" and be accepted.
  const NameCase cases[] = {
      {"MENU", "MENU.EXE"},
      {"menu", "MENU.EXE"},
      {"Menu.com", "MENU.COM"},
      {"MENU.", "MENU."},
      {"menu.b.c", "MENU.B.C"},
      {Text("M\x82NU"), Text("M\x82NU.EXE")},  // only a to z change case
      {"", ""},
      {".", ""},
      {"..", ""},
      {"ME*U", ""},
      {"MEN?", ""},
      {"BIN/MENU", ""},
      {"BIN\\MENU", ""},
      {"C:MENU", ""},
      {"ME\tNU", ""},
      {Text("ME\0NU", 5), ""},
  };
  for (const NameCase& c : cases) {
    // Names the case in any failure, since the checks in the loop share the same lines.
    SCOPED_TRACE(c.name);
    if (c.path.empty()) {
      EXPECT_FATAL(programFileName(c.name), error::kBadFileName);
    } else {
      EXPECT_EQ(programFileName(c.name), c.path);
    }
  }
}

struct CheckCase {
  const char* label;
  std::function<void()> prepare;  // in the current directory
  Text name;
  Text outcome;  // the path handed over, or the fatal error's text
};

void PrintTo(const CheckCase& c, std::ostream* os) {
  *os << c.label;
}

// These are 0755 and 0644: the same reading rights, with and without the right to execute.
const fs::perms kExecutable = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec;
const fs::perms kReadable =
    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read;

// The signature "MZ" is asked of MENU.BAT, whereas .EXE, .COM and a bare trailing dot pass with
// other contents. Two accepted files are not executable, so that is no concern of these checks.
// The lower-case file case relies on a file system that distinguishes case. The pipe has no
// writer, so a plain blocking open for reading would hang here.
const CheckCase kCheckCases[] = {
    {"Missing", [] {}, "MENU", Text(error::kFileNotFound)},
    {"OnlyTheExeFormIsTried",
     [] {
       writeFile("MENU", "MZ", kExecutable);
       writeFile("MENU.COM", "MZ", kExecutable);
     },
     "MENU", Text(error::kFileNotFound)},
    {"NameIsUpperCasedOnTheFileSystem", [] { writeFile("menu.exe", "MZ", kExecutable); }, "menu",
     Text(error::kFileNotFound)},
    {"DanglingLink", [] { fs::create_symlink("NOWHERE.EXE", "MENU.EXE"); }, "MENU",
     Text(error::kFileNotFound)},
    {"Directory", [] { fs::create_directory("MENU.EXE"); }, "MENU", Text(error::kBadFileMode)},
    {"Pipe", [] { ASSERT_EQ(::mkfifo("MENU.EXE", 0644), 0); }, "MENU", Text(error::kBadFileMode)},
    {"Device", [] { fs::create_symlink("/dev/null", "MENU.EXE"); }, "MENU",
     Text(error::kBadFileMode)},
    {"OtherExtensionWithoutSignature", [] { writeFile("MENU.BAT", "echo\n", kExecutable); },
     "menu.bat", Text(error::kBadFileMode)},
    {"OtherExtensionWithHalfASignature", [] { writeFile("MENU.BAT", "M", kExecutable); },
     "MENU.BAT", Text(error::kBadFileMode)},
    {"OtherExtensionWithSignature", [] { writeFile("MENU.BAT", "MZ\x90", kReadable); }, "MENU.BAT",
     "MENU.BAT"},
    {"ExeNameAcceptsAnyContents", [] { writeFile("MENU.EXE", "#!/bin/sh\n", kExecutable); }, "menu",
     "MENU.EXE"},
    {"EmptyExe", [] { writeFile("MENU.EXE", "", kReadable); }, "MENU", "MENU.EXE"},
    {"ComName", [] { writeFile("MENU.COM", "\xEB\xFE", kExecutable); }, "menu.com", "MENU.COM"},
    {"TrailingDot", [] { writeFile("MENU.", "text", kExecutable); }, "MENU.", "MENU."},
    {"BadName", [] {}, "ME*U", Text(error::kBadFileName)},
};

// Folds the ways out of runProgram into one text to compare. The hand-over arrives as an
// exception, and catching it here means that no program is started. "returned" matches none of the
// expected outcomes, so coming back normally fails the test.
Text checkOutcome(Console& console, const Text& name) {
  try {
    runProgram(console, name);
  } catch (const HandOver& handOver) {
    return handOver.path;
  } catch (const FatalError& error) {
    return error.text;
  }
  return "returned";
}

class ProgramChecks : public ProgramControlTest, public testing::WithParamInterface<CheckCase> {};

TEST_P(ProgramChecks, FileIsOpenedAndItsHeaderReadBeforeTheHandOver) {
  const CheckCase& c = GetParam();
  TemporaryDirectory directory;
  // Must follow the construction of the directory, as the files are created by relative names.
  c.prepare();
  EXPECT_EQ(checkOutcome(console, c.name), c.outcome);
  EXPECT_EQ(system.leaves, 0);  // a failed check leaves this program intact
}

INSTANTIATE_TEST_SUITE_P(Files, ProgramChecks, testing::ValuesIn(kCheckCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(ProgramControlTest, UnreadableProgramIsAnAccessError) {
  TemporaryDirectory directory;
  writeFile("MENU.EXE", "MZ", fs::perms::none);
  // mkdtemp gives access to the owner alone. Without this the child, once it is another user,
  // could not search the directory and would fail for the wrong reason.
  fs::permissions(directory.path(), kExecutable);
  std::fflush(nullptr);
  // Giving up root cannot be undone, so it happens in a child. The group is changed first, because
  // the right to do so goes with the user. The child leaves through _exit, which runs no
  // destructors; otherwise it would remove the directory the parent still uses.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Root reads files whatever their mode: check as an ordinary user.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
    ::_exit(checkOutcome(console, "MENU") == error::kPathFileAccessError ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: another outcome, 2: could not become an ordinary user";
}

TEST_F(ProgramControlTest, NoFreeFileHandleIsTooManyFiles) {
  TemporaryDirectory directory;
  writeFile("MENU.EXE", "MZ", kExecutable);
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  // Only the soft limit is lowered. The hard limit stays as it was, so the old value can be set
  // again without privileges.
  rlimit low = saved;
  low.rlim_cur = 64;
  // The undefined-behaviour checker needs a free handle the first time a call
  // through the files interface meets its object: that is done before.
  console.platform.files.remove(kNoFile);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  std::vector<int> filler;
  // Opens until the first failure, which leaves no descriptor below the limit; at 64 this takes
  // few rounds.
  for (int fd; (fd = ::open("/dev/null", O_RDONLY)) >= 0;)
    filler.push_back(fd);
  // Kept for later: the descriptors are released and the limit restored before the outcome is
  // judged, so a mismatch cannot leave the following tests short of handles.
  Text outcome = checkOutcome(console, "MENU");
  for (int fd : filler)
    ::close(fd);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
  EXPECT_EQ(outcome, error::kTooManyFiles);
}

TEST_F(ProgramControlTest, MissingProgramIsReportedWithThePauseAndTheStartModeReturns) {
  TemporaryDirectory directory;
  script.pressWhenIdle(letter('K'));

  int code = run([&] {
    setWidth(console.screen, 40);
    runProgram(console, "MENU");
  });

  EXPECT_EQ(code, kExitFatal);
  ASSERT_EQ(pacer.waits.size(), 1u);
  const std::vector<Text>& rows = pacer.waits[0].rows;
  // From row 1, column 1: a line end, then the report wraps at 40 columns.
  EXPECT_EQ(rows[0], "");
  // The report up to "add" is exactly 40 characters, so "ress " (5) and the address "XXXX:XXXX"
  // (9) remain for the next row, which makes the 14 below.
  EXPECT_EQ(rows[1], "File not found in module VORPAX2  at add");
  ASSERT_EQ(rows[2].size(), 14u) << rows[2];
  EXPECT_TRUE(rows[2].starts_with("ress ")) << rows[2];
  // The address is not fixed, so only its form is checked: positions 5 to 8 and 10 to 13 are
  // upper-case hexadecimal digits, and 9 is the colon.
  for (std::size_t i = 5; i < 14; ++i) {
    const char c = rows[2][i];
    const bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
    EXPECT_TRUE(i == 9 ? c == ':' : hex) << rows[2];
  }
  EXPECT_EQ(rows[3], "");
  // One row lower than in 80 columns, because the report took two rows.
  EXPECT_EQ(rows[4], kHitAnyKey);
  expectStartModeRestored();
  expectConsoleLeftOnce();
}

TEST_F(ProgramControlTest, HandOverWhoseFileCannotBeWrittenOutStaysHereWithTheReport) {
  TemporaryDirectory directory;
  writeFile("MENU.EXE", "#!/bin/sh\nexit 0\n", kReadable);  // could not start anyway
  openOutput(console.files, "SKORAX.DAT", 1);
  writeText(console.files, 1, "ACE", PrintEnd::NewLine);
  files.writeBytes = [](int, const void*, std::size_t) { return ssize_t{0}; };
  script.pressWhenIdle(letter('K'));

  // That this call returns at all shows the process was not replaced.
  int code = run([&] { runProgram(console, "MENU"); });

  EXPECT_EQ(code, kExitFatal);
  ASSERT_EQ(pacer.waits.size(), 1u);  // the pause: this program still runs
  EXPECT_EQ(pacer.waits[0].rows[1].substr(0, error::kDiskFull.size()), error::kDiskFull);
  expectConsoleLeftOnce();
}

// --- runProgram: the hand-over itself, in a child process it replaces --------------

struct ChildEnd {
  // Stays -1 when the child could not be started or waited for, or was ended by a signal; a real
  // exit status lies between 0 and 255.
  int exitCode = -1;
  std::string standardError;
  std::string left;  // what the console looked like when it was left
};

// Runs a game that hands over to "menu" at 40 columns in a child process, with
// standard error into a file; the console, when left, notes its screen in LEFT.
ChildEnd handOverInChild(const CommandLine& commandLine) {
  std::fflush(nullptr);  // or the child would write out the parent's buffers too
  pid_t child = ::fork();
  if (child < 0) return {};
  if (child == 0) {
    // Descriptor 2 itself is redirected, which lasts across an exec, so output of the new program
    // is caught as well as this one's. Status 97 stands for a failure here and 98 for an escaped
    // exception.
    int err = ::open("STDERR", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (err < 0 || ::dup2(err, 2) < 0) ::_exit(97);
    ::setenv("VORPAX_MARK", "mark value", 1);
    int code = 99;
    try {
      Rig rig;
      rig.console.commandLine = commandLine;
      // Replaces the handler the Rig installed, so screenAtLeave stays empty in the child. The
      // note goes to a file because the child's memory is lost with the exec, and the unnamed
      // stream has closed it by the end of the statement.
      rig.system.onLeave = [&rig] {
        const TextScreen& screen = rig.console.screen;
        // The last figure is the length of the first row: 9 if "GAME OVER" were still there, 0
        // once it is cleared.
        std::ofstream("LEFT") << screen.width << ' ' << screen.cursorVisible << ' '
                              << screen.legendShown << ' ' << rowsOf(screen)[0].size();
      };
      code = runToEnd(rig.console, [&rig] {
        setWidth(rig.console.screen, 40);
        printText(rig.console.screen, "GAME OVER");
        runProgram(rig.console, "menu");
      });
    } catch (...) {
      code = 98;
    }
    ::_exit(code);
  }
  int status = 0;
  // Waiting comes before reading, so both files are complete when they are collected.
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return {};
  return {WEXITSTATUS(status), readFile("STDERR"), readFile("LEFT")};
}

const char* const kLeftAtStartMode = "80 1 0 0";  // 80 columns, cursor shown, no legend, blank

TEST(HandOver, ProgramTakesThisProgramsPlaceWithItsArgumentsAndEnvironment) {
  TemporaryDirectory directory;
  writeFile("MENU.EXE",
            "#!/bin/sh\n"
            "printf '%s\\n' \"$@\" > ARGS\n"
            "printf '%s\\n' \"$VORPAX_MARK\" > ENV\n"
            "exit 7\n",
            kExecutable);

  // "$@" leaves out the first argument, so "vorpax" is not expected in ARGS. "two words" on a
  // single line shows that the argument was passed whole and not split at the blank.
  ChildEnd end = handOverInChild(CommandLine{{"vorpax", "--alpha", "two words"}});

  EXPECT_EQ(end.exitCode, 7);  // MENU's own
  EXPECT_EQ(readFile("ARGS"), "--alpha\ntwo words\n");
  EXPECT_EQ(readFile("ENV"), "mark value\n");
  EXPECT_EQ(end.left, kLeftAtStartMode);
  EXPECT_EQ(end.standardError, "");
}

TEST(HandOver, ProgramIsStartedUnderThisProgramsOwnFirstArgument) {
  TemporaryDirectory directory;
  // A link to the shell and not a script: for a "#!" file the kernel puts the interpreter in front
  // and drops the original first argument, the very one examined here.
  fs::create_symlink("/bin/sh", "MENU.EXE");
  const CommandLine commandLine{{"started-as", "-c", "cat /proc/$$/cmdline > CMDLINE; exit 5"}};

  ChildEnd end = handOverInChild(commandLine);

  std::string expected;
  // /proc lists the arguments with a zero byte after each, the last included, so the expected text
  // is built the same way.
  for (const std::string& arg : commandLine.args)
    expected += arg + '\0';
  EXPECT_EQ(end.exitCode, 5);
  EXPECT_EQ(readFile("CMDLINE"), expected);
}

struct ExecFailureCase {
  const char* name;
  std::string contents;
  fs::perms mode;
  std::size_t argumentLength;  // of an extra argument
  std::string message;
};

void PrintTo(const ExecFailureCase& c, std::ostream* os) {
  *os << c.name;
}

// The first file lacks the right to execute; the second has it but is neither a binary nor begins
// with "#!". Both give the same message. In the third the file is fine, but one argument of
// 200,000 bytes exceeds the 131,072 that Linux allows with 4 KiB pages.
const ExecFailureCase kExecFailures[] = {
    {"NotExecutable", "#!/bin/sh\nexit 0\n", kReadable, 0,
     "\nrun-time error R6006\n- bad format on exec\n"},
    {"NotALoadableFormat", "plain text\n", kExecutable, 0,
     "\nrun-time error R6006\n- bad format on exec\n"},
    {"ArgumentsTooLong", "#!/bin/sh\nexit 0\n", kExecutable, 200'000,
     "\nrun-time error R6005\n- not enough memory on exec\n"},
};

// Needs no console fixture, since the Rig is built inside the child.
class ExecFailures : public testing::TestWithParam<ExecFailureCase> {};

TEST_P(ExecFailures, AreToldOnStandardErrorAfterTheConsoleWasLeftAndEndWith255) {
  const ExecFailureCase& c = GetParam();
  TemporaryDirectory directory;
  writeFile("MENU.EXE", c.contents, c.mode);
  CommandLine commandLine{{"vorpax"}};
  if (c.argumentLength > 0) commandLine.args.push_back(std::string(c.argumentLength, 'x'));

  ChildEnd end = handOverInChild(commandLine);

  EXPECT_EQ(end.exitCode, kExitFatal);
  EXPECT_EQ(end.standardError, c.message);
  // The failure comes to light after the start mode is back and the console left, which is why the
  // message is looked for on standard error and not on the screen.
  EXPECT_EQ(end.left, kLeftAtStartMode);
}

INSTANTIATE_TEST_SUITE_P(HandOver, ExecFailures, testing::ValuesIn(kExecFailures),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vorpax
