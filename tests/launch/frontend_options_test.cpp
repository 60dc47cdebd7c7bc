// The live frontends' own options, taken off the front of the command line, and
// the recording they write.

#include "launch/frontend_options.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "headless/key_script.h"
#include "launch/key_recorder.h"
#include "support/environment_variable.h"
#include "support/scratch_directory.h"

namespace vorpax {
namespace {

// One command line and what must come of it. For dataDir, no value means the option was absent,
// and an empty string means it came without a folder. For a refused line the last four fields are
// not compared.
struct OptionsCase {
  const char* name;
  std::vector<const char*> argv;
  bool accepted;
  std::optional<std::string> record;
  std::optional<std::string> replay;
  std::vector<std::string> rest;
  std::optional<std::string> dataDir = {};
};

class FrontendOptionsTest : public ::testing::TestWithParam<OptionsCase> {};

TEST_P(FrontendOptionsTest, LeadingOptionsAreTakenOffAndTheRestIsTheProgramsOwn) {
  const OptionsCase& c = GetParam();
  std::string error;
  // argv holds just the listed arguments with no null pointer after them, so parsing has to stop
  // by the count.
  const std::optional<FrontendOptions> options =
      frontendOptions(static_cast<int>(c.argv.size()), c.argv.data(), error);
  ASSERT_EQ(options.has_value(), c.accepted) << error;
  if (!c.accepted) {
    EXPECT_FALSE(error.empty());
    return;
  }
  EXPECT_EQ(options->record, c.record);
  EXPECT_EQ(options->replay, c.replay);
  EXPECT_EQ(options->rest, c.rest);
  EXPECT_EQ(options->dataDir, c.dataDir);
}

// Values follow the field order: accepted, record, replay, rest, dataDir. In DataDirNamed both
// options and their values are taken off, x ends the options, and the program name stays first in
// rest. An explicit empty folder is refused, unlike one left out.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, FrontendOptionsTest,
    ::testing::Values(
        OptionsCase{"None", {"vorpax"}, true, {}, {}, {"vorpax"}},
        OptionsCase{"Record", {"vorpax", "--record", "a.rec"}, true, "a.rec", {}, {"vorpax"}},
        OptionsCase{
            "Replay", {"vorpax", "--replay", "a.rec", "x"}, true, {}, "a.rec", {"vorpax", "x"}},
        // Only leading arguments are options: later ones are the program's, for MENU.EXE.
        OptionsCase{"OptionAfterAnArgument",
                    {"vorpax", "x", "--record", "a.rec"},
                    true,
                    {},
                    {},
                    {"vorpax", "x", "--record", "a.rec"}},
        OptionsCase{"WithoutItsFile", {"vorpax", "--record"}, false, {}, {}, {}},
        OptionsCase{"Twice", {"vorpax", "--record", "a", "--record", "b"}, false, {}, {}, {}},
        OptionsCase{
            "RecordAndReplay", {"vorpax", "--record", "a", "--replay", "b"}, false, {}, {}, {}},
        OptionsCase{"DataDirAlone", {"vorpax", "--data-dir"}, true, {}, {}, {"vorpax"}, ""},
        OptionsCase{"DataDirNamed",
                    {"vorpax", "--data-dir", "saves", "--record", "a.rec", "x"},
                    true,
                    "a.rec",
                    {},
                    {"vorpax", "x"},
                    "saves"},
        // An option after --data-dir is not its folder.
        OptionsCase{"DataDirBeforeAnOption",
                    {"vorpax", "--data-dir", "--replay", "a.rec"},
                    true,
                    {},
                    "a.rec",
                    {"vorpax"},
                    ""},
        OptionsCase{"DataDirAfterAnArgument",
                    {"vorpax", "x", "--data-dir", "saves"},
                    true,
                    {},
                    {},
                    {"vorpax", "x", "--data-dir", "saves"}},
        OptionsCase{"DataDirTwice", {"vorpax", "--data-dir", "--data-dir"}, false, {}, {}, {}},
        OptionsCase{"DataDirEmpty", {"vorpax", "--data-dir", ""}, false, {}, {}, {}}),
    [](const ::testing::TestParamInfo<OptionsCase>& info) { return std::string(info.param.name); });

// Gives an empty string for a file that cannot be opened, so a search in the result then fails.
std::string contentsOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each key is in the file as soon as it is noted (a killed run keeps it), and
// the file is a key script that gives the same keys at the same ticks.
TEST(KeyRecorder, WritesAKeyScriptLineByLine) {
  support::ScratchDirectory directory;
  std::string error;
  std::unique_ptr<KeyRecorder> recorder = KeyRecorder::create("game.rec", "a test", error);
  ASSERT_TRUE(recorder) << error;
  const KeyEvent enter = *namedKey("Enter");
  const KeyEvent f1 = *namedKey("F1");
  recorder->note(1784940, enter);
  // The recorder is still open when the file is read back, so a line held in its buffer would not
  // be found.
  EXPECT_NE(contentsOf("game.rec").find("@1784940t key Enter\n"), std::string::npos);
  recorder->note(9021398, f1);
  const std::string text = contentsOf("game.rec");
  EXPECT_TRUE(text.starts_with("# vorpax recording made by a test on ")) << text;
  // The opening # line parses to no event, which leaves the two keys. The t after the number marks
  // ticks, so 1784940 comes back exactly, as AtTicks.
  const std::vector<ScriptEvent> events = parseKeyScript(text);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].timing, ScriptTiming{AtTicks{1784940}});
  EXPECT_EQ(events[0].keys, std::vector<KeyEvent>{enter});
  EXPECT_EQ(events[1].timing, ScriptTiming{AtTicks{9021398}});
  EXPECT_EQ(events[1].keys, std::vector<KeyEvent>{f1});
}

TEST(KeyRecorder, AFileThatCannotBeCreatedIsRefusedWithItsReason) {
  support::ScratchDirectory directory;
  std::filesystem::create_directory("folder");
  // One path is itself a folder, and the other lies in a folder that does not exist, which create
  // does not make.
  for (const char* path : {"folder", "missing/game.rec"}) {
    std::string error;
    EXPECT_FALSE(KeyRecorder::create(path, "a test", error)) << path;
    EXPECT_NE(error.find(path), std::string::npos) << error;
  }
}

// The two variables as set for one case, and the folder expected from them; no folder means that
// an error is expected too.
struct DataHomeCase {
  const char* name;
  const char* xdgDataHome;
  const char* home;
  std::optional<std::string> folder;
};

class DefaultDataDirTest : public ::testing::TestWithParam<DataHomeCase> {};

TEST_P(DefaultDataDirTest, IsTheUsersDataFolderForVorpax) {
  const DataHomeCase& c = GetParam();
  // Both are named locals so that they last until defaultDataDir has read the environment.
  support::EnvironmentVariable dataHome("XDG_DATA_HOME", c.xdgDataHome);
  support::EnvironmentVariable home("HOME", c.home);
  std::string error;
  EXPECT_EQ(defaultDataDir(error), c.folder);
  // An error text comes exactly when there is no folder.
  EXPECT_EQ(error.empty(), c.folder.has_value()) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Environments, DefaultDataDirTest,
    ::testing::Values(DataHomeCase{"DataHome", "/d/share", "/h", "/d/share/vorpax"},
                      DataHomeCase{"NoDataHome", nullptr, "/h", "/h/.local/share/vorpax"},
                      DataHomeCase{"EmptyDataHome", "", "/h", "/h/.local/share/vorpax"},
                      // A relative XDG_DATA_HOME is not to be used.
                      DataHomeCase{"RelativeDataHome", "share", "/h", "/h/.local/share/vorpax"},
                      DataHomeCase{"Neither", nullptr, nullptr, std::nullopt}),
    [](const ::testing::TestParamInfo<DataHomeCase>& info) {
      // googletest appends this to the test's name, so case names must be unique and hold just
      // letters, digits and underscores.
      return std::string(info.param.name);
    });

// The folder and its missing parents are made private to the user, the
// program runs in it, and a recording named on the command line is made where
// the program was started.
TEST(DataDir, IsMadeWithItsParentsAndTheProgramRunsInIt) {
  support::ScratchDirectory directory;
  const std::filesystem::path started = std::filesystem::current_path();
  // The path in started is absolute, so this value is not passed over as a relative one would be.
  support::EnvironmentVariable dataHome("XDG_DATA_HOME", (started / "share").c_str());
  for (const std::optional<std::string>& named :
       {std::optional<std::string>("saves/a/b"), std::optional<std::string>("")}) {
    // prepareRun leaves the process in the data folder; without this step back, the second pass
    // would resolve game.rec there.
    std::filesystem::current_path(started);
    FrontendOptions options;
    options.record = "game.rec";
    options.dataDir = named;
    int exitCode = -1;
    std::optional<FrontendRun> run = prepareRun(options, "vorpax", exitCode);
    ASSERT_TRUE(run);
    // An empty name selects the default folder, here under XDG_DATA_HOME; a relative one counts
    // from the starting folder.
    const std::filesystem::path folder =
        named->empty() ? started / "share/vorpax" : started / *named;
    EXPECT_EQ(std::filesystem::current_path(), folder);
    struct stat status {};
    ASSERT_EQ(::stat(folder.parent_path().c_str(), &status), 0);
    // The parent was made on the way: saves/a in the first pass, share in the second. The mask
    // drops the file type and leaves the permission bits.
    EXPECT_EQ(status.st_mode & 0777, 0700u) << folder.parent_path();
    EXPECT_TRUE(std::filesystem::exists(started / "game.rec"));
    EXPECT_FALSE(std::filesystem::exists(folder / "game.rec"));
  }
}

TEST(DataDir, AFolderThatCannotBeMadeStopsTheRunBeforeItStarts) {
  support::ScratchDirectory directory;
  // A plain file stands in the way, first as the folder itself and then as its parent.
  std::ofstream("blocked") << "a file";
  const std::filesystem::path started = std::filesystem::current_path();
  for (const char* folder : {"blocked", "blocked/saves"}) {
    std::string error;
    EXPECT_FALSE(enterDataDir(folder, error)) << folder;
    EXPECT_NE(error.find("blocked"), std::string::npos) << error;
    // The second pass also depends on this, as its path is relative.
    EXPECT_EQ(std::filesystem::current_path(), started);
  }
  FrontendOptions options;
  options.dataDir = "blocked/saves";
  int exitCode = -1;
  // The failure shows in two ways: no run is returned, and the code for the process to exit with
  // is written to exitCode.
  EXPECT_FALSE(prepareRun(options, "vorpax", exitCode));
  EXPECT_EQ(exitCode, kExitNoDataDir);
}

}  // namespace
}  // namespace vorpax
