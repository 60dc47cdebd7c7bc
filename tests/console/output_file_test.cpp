/*
 * Checks the numbered output files against a real temporary directory by comparing exact bytes,
 * directory entries, permission bits and error texts. A file is opened with openOutput, written by
 * number through writeText or writeNumber, and put in its final place by closeAll. Until then the
 * new bytes sit in a 512-byte buffer or in a dot-named temporary beside the target, whose old
 * contents stay readable. Failure tests therefore look for two things: the right error, and a
 * directory that holds the old bytes and no temporary. Conditions that would harm the test
 * process, such as mounts, resource limits or a changed user, are set up in a child, which reports
 * back as a string.
 */
#include "console/output_file.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "console/fatal_error.h"
#include "posix/posix_files.h"
#include "support/child_process.h"
#include "support/fatal.h"

namespace vorpax {
namespace {

using support::inChild;
using support::setImmutable;

namespace fs = std::filesystem;

// Takes ints so that codes above 127 can be listed without a narrowing error where char is signed;
// the cast then keeps the byte.
Text bytesOf(std::initializer_list<int> codes) {
  Text text;
  for (int code : codes)
    text.push_back(static_cast<char>(code));
  return text;
}

// An unopenable file gives "<missing>", so a lost file cannot be mistaken for an empty one, which
// gives "".
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<missing>";
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The stream is closed when the function returns, so the bytes are in the file before the caller
// opens, remounts or limits anything.
void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// The names in a directory, dot files (temporaries) included, sorted.
std::vector<std::string> entriesOf(const std::string& directory = ".") {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  // The iterator gives names in no set order, and the tests compare the joined list with a fixed
  // string.
  std::sort(names.begin(), names.end());
  return names;
}

// Names are parted by commas without blanks: A.DAT and B.DAT give "A.DAT,B.DAT", and an empty
// directory gives "".
std::string joined(const std::vector<std::string>& names) {
  std::string text;
  for (const auto& name : names)
    text += (text.empty() ? "" : ",") + name;
  return text;
}

// What a failure must leave behind: the directory's entries and the target's bytes.
std::string stateOf(const std::string& target) {
  // For a kept file this reads "OUT.DAT : OLD". A leftover temporary would appear before the
  // target's name, since a dot sorts ahead of letters, and a deleted target would end the text
  // with "<missing>".
  return joined(entriesOf()) + " : " + readFile(target);
}

// Turns the outcome into text so that a child can return it and the parent can compare it. An
// exception of another type is not caught here and passes on to the caller.
std::string fatalTextOf(const std::function<void()>& step) {
  try {
    step();
  } catch (const FatalError& error) {
    return error.text;
  }
  return "no error";
}

// Keeps the permission bits with set-user, set-group and sticky, and drops the file type. A failed
// stat gives 07777, which matches none of the modes the tests expect.
mode_t modeOf(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return 07777;
  return status.st_mode & 07777;
}

// The size of the one temporary beside the target, or -1.
long temporarySize() {
  // Staying at -1 tells "no temporary" apart from 0, a temporary that exists but has received no
  // bytes yet.
  long size = -1;
  for (const auto& name : entriesOf()) {
    if (name.front() == '.') size = static_cast<long>(fs::file_size(name));
  }
  return size;
}

// Uses the effective user, because that is the one whose rights decide whether permission bits are
// obeyed.
bool runningAsRoot() {
  return ::geteuid() == 0;
}

// In a child: a tmpfs with these options over the current directory, seen by
// this process only. Returns "" or, starting with "SKIP", why it cannot be had.
std::string mountTmpfsHere(const std::string& options) {
  // Reads errno, so it has to be called directly after the failing call, before another library
  // call can change the value.
  auto refused = [](const char* step) {
    return std::string("SKIP ") + step + ": " + std::strerror(errno);
  };
  char here[PATH_MAX];
  if (::getcwd(here, sizeof here) == nullptr) return refused("getcwd");
  // Needs a privilege that ordinary users often lack; the refusal then becomes a skipped test, not
  // a failed one.
  if (::unshare(CLONE_NEWNS) != 0) return refused("no private mount namespace");
  // Nothing mounted here may reach the parent's namespace.
  if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return refused("mounts cannot be made private");
  }
  if (::mount("tmpfs", here, "tmpfs", 0, options.c_str()) != 0) return refused("no tmpfs");
  // The process still stands in the directory underneath the new mount. Entering the same path
  // again moves it onto the tmpfs; without this, relative names would go on reaching the old
  // directory.
  if (::chdir(here) != 0) return refused("chdir");
  return "";
}

// Works on the tmpfs that mountTmpfsHere has put here, and keeps the files already in it. No file
// on it may be open for writing at this moment, or the kernel refuses the remount as busy.
std::string remountReadOnlyHere() {
  char here[PATH_MAX];
  if (::getcwd(here, sizeof here) == nullptr ||
      ::mount("tmpfs", here, "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
    return std::string("SKIP no read-only remount: ") + std::strerror(errno);
  }
  return "";
}

// A macro because GTEST_SKIP returns from the function it stands in, which must be the test
// itself. The argument is evaluated twice, so pass a variable. Searching backwards from position 0
// makes this a test for the prefix alone.
#define SKIP_IF_REFUSED(result)                                   \
  do {                                                            \
    if ((result).rfind("SKIP", 0) == 0) GTEST_SKIP() << (result); \
  } while (false)

// The undefined-behaviour checker looks at an object's type the first time a
// call through an interface meets it, and needs a file handle for that: calls
// made while no handle is free must find that done already.
void warmUpFileCalls(Files& files) {
  files.remove(kNoFile);
}

// Each test runs in a fresh directory of its own, made the current directory,
// with the umask 022.
class OutputFileTest : public ::testing::Test {
 protected:
  // The old directory is opened before chdir, because TearDown goes back through that handle. The
  // umask is changed last, and its former value is kept for TearDown.
  void SetUp() override {
    previous = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::string pattern = (fs::temp_directory_path() / "vorpax-output-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    // mkdtemp has replaced the X characters inside pattern itself, so the name can be copied only
    // after the call.
    directory = pattern;
    ASSERT_EQ(::chdir(directory.c_str()), 0);
    previousUmask = ::umask(022);
  }

  // The order matters. The process leaves the directory before deleting it, then lifts the
  // immutable flags and gives the directory back its write permission; without these two steps the
  // kernel would refuse to delete the entries.
  void TearDown() override {
    ::umask(previousUmask);
    if (previous >= 0) {
      EXPECT_EQ(::fchdir(previous), 0);
      ::close(previous);
    }
    for (const auto& path : immutable)
      setImmutable(path, false);
    ::chmod(directory.c_str(), 0755);
    // Taking the error code makes a failed removal return instead of throwing out of TearDown.
    std::error_code ignored;
    fs::remove_all(directory, ignored);
  }

  // Makes a file or directory unwritable for this process: permission bits for
  // an ordinary user, the immutable flag for root (whom permission bits do not
  // stop). Returns "" or why it cannot be done.
  std::string makeUnwritable(const std::string& path) {
    if (!runningAsRoot()) {
      // A directory keeps its read and search bits (0555), so the test can still list it and read
      // the files in it after the refusal.
      return ::chmod(path.c_str(), fs::is_directory(path) ? 0555 : 0444) == 0
                 ? ""
                 : std::string("chmod failed: ") + std::strerror(errno);
    }
    // TearDown clears the flag after it has left the test's directory, when a relative name would
    // point elsewhere.
    std::string absolute = fs::absolute(path).string();
    if (!setImmutable(absolute, true)) {
      return std::string("running as root and the immutable flag cannot be set: ") +
             std::strerror(errno);
    }
    // Reached only when the flag was really set, so TearDown has nothing to undo for a refused
    // path.
    immutable.push_back(absolute);
    return "";
  }

  // Handle of the directory that was current before the test; -1 means it could not be opened and
  // there is nothing to return to.
  int previous = -1;
  // The test's own directory, also used by tests that change directory and must come back.
  std::string directory;
  mode_t previousUmask = 022;
  // Absolute paths whose immutable flag TearDown has to clear.
  std::vector<std::string> immutable;
  PosixFiles posix;  // the real files of the test's directory
  // Works through posix, so a test that replaces posix.writeBytes changes what this table does.
  // The order of the two fields keeps posix alive until the table has been destroyed.
  OutputFiles files{posix};
};

// ---- The bytes of items ----

struct ItemCase {
  // Describes the case in failure output and is also turned into the test's name, so two
  // descriptions must differ in their letters or digits.
  const char* what;
  // Called with file 1 already open and nothing yet written to it, so the column count starts at
  // 0.
  std::function<void(OutputFiles&)> write;
  // The whole file after closeAll, line ends and padding included.
  Text expected;
};

// Found by the test framework through the type's namespace; it makes a failing case print its
// description.
void PrintTo(const ItemCase& c, std::ostream* out) {
  *out << c.what;
}

class OutputFileItems : public OutputFileTest, public ::testing::WithParamInterface<ItemCase> {};

TEST_P(OutputFileItems, WriteExactlyTheseBytes) {
  openOutput(files, "OUT.DAT", 1);
  GetParam().write(files);
  closeAll(files);
  EXPECT_EQ(readFile("OUT.DAT"), GetParam().expected);
  // The target must be the sole entry: closing has to leave no temporary behind.
  EXPECT_EQ(joined(entriesOf()), "OUT.DAT");
}

// Zones are 14 columns wide. "AB" stands at column 2 and gets 12 blanks; at column 0 or 14 a full
// 14 follow. In "ABC\rD" the CR sets the count back, D makes it 1, and 13 blanks bring it to 14;
// LF, code 1 and code 26 then leave it at 14, so 14 more blanks follow. Text with a NUL inside is
// built with an explicit length, since a plain literal would end at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Items, OutputFileItems,
    ::testing::Values(
        ItemCase{"a number, its blank and CR LF",
                 [](OutputFiles& f) { writeNumber(f, 1, 300, PrintEnd::NewLine); },
                 bytesOf({0x20, 0x33, 0x30, 0x30, 0x20, 0x0D, 0x0A})},
        ItemCase{"a negative number",
                 [](OutputFiles& f) { writeNumber(f, 1, -2.5f, PrintEnd::NewLine); },
                 bytesOf({0x2D, 0x32, 0x2E, 0x35, 0x20, 0x0D, 0x0A})},
        ItemCase{"codes 26, comma, NUL and CR pass unchanged",
                 [](OutputFiles& f) { writeText(f, 1, Text("A,\x1A\r\0B", 6), PrintEnd::Stay); },
                 Text("A,\x1A\r\0B", 6)},
        ItemCase{"Stay adds nothing between items",
                 [](OutputFiles& f) {
                   writeText(f, 1, "A", PrintEnd::Stay);
                   writeText(f, 1, "", PrintEnd::Stay);
                   writeText(f, 1, "B", PrintEnd::Stay);
                 },
                 "AB"},
        ItemCase{"a 300-character line stays one line",
                 [](OutputFiles& f) { writeText(f, 1, Text(300, 'X'), PrintEnd::NewLine); },
                 Text(300, 'X') + "\r\n"},
        ItemCase{"NextZone after two characters",
                 [](OutputFiles& f) { writeText(f, 1, "AB", PrintEnd::NextZone); },
                 "AB" + Text(12, ' ')},
        ItemCase{"NextZone at column 0 and at a zone's end gives a whole zone",
                 [](OutputFiles& f) {
                   writeText(f, 1, "", PrintEnd::NextZone);
                   writeText(f, 1, Text(14, 'Z'), PrintEnd::NextZone);
                 },
                 Text(14, ' ') + Text(14, 'Z') + Text(14, ' ')},
        ItemCase{"NextZone after a number counts its sign place and blank",
                 [](OutputFiles& f) { writeNumber(f, 1, 5, PrintEnd::NextZone); },
                 " 5 " + Text(11, ' ')},
        ItemCase{"CR restarts the count, LF and other control codes do not count",
                 [](OutputFiles& f) {
                   writeText(f, 1, "ABC\rD", PrintEnd::NextZone);
                   writeText(f, 1, "\n\x01\x1A", PrintEnd::NextZone);
                 },
                 "ABC\rD" + Text(13, ' ') + "\n\x01\x1A" + Text(14, ' ')},
        ItemCase{"the count restarts after NewLine; codes above 127 count",
                 [](OutputFiles& f) {
                   writeText(f, 1, "ABCDEF", PrintEnd::NewLine);
                   writeText(f, 1, "\xFE", PrintEnd::NextZone);
                 },
                 "ABCDEF\r\n\xFE" + Text(13, ' ')}),
    [](const ::testing::TestParamInfo<ItemCase>& info) {
      // The description's words run together, each begun with a capital.
      std::string name;
      // Test names may hold only letters, digits and underscores, so other characters are dropped:
      // "a number, its blank and CR LF" becomes "ANumberItsBlankAndCRLF".
      bool wordStart = true;
      for (const char* p = info.param.what; *p; ++p) {
        // isalnum and toupper are undefined for negative values, which a plain char can have.
        unsigned char c = static_cast<unsigned char>(*p);
        if (std::isalnum(c)) {
          name += wordStart ? static_cast<char>(std::toupper(c)) : *p;
          wordStart = false;
        } else if (c != '\'') {
          // An apostrophe is dropped without beginning a new word, so "zone's" becomes "Zones" and
          // not "ZoneS".
          wordStart = true;
        }
      }
      return name;
    });

TEST_F(OutputFileTest, ScoreFileOfAGameOfAnnWithThreeHundred) {
  openOutput(files, "SKORAX.DAT", 1);
  for (int slot = 1; slot <= 10; ++slot) {
    // An empty name still has its comma and number, so slots 2 to 10 become lines of six bytes:
    // comma, blank, 0, blank, CR, LF.
    writeText(files, 1, slot == 1 ? "ANN" : "", PrintEnd::Stay);
    writeText(files, 1, ",", PrintEnd::Stay);
    writeNumber(files, 1, slot == 1 ? 300.0f : 0.0f, PrintEnd::NewLine);
  }
  closeAll(files);
  Text expected = bytesOf({0x41, 0x4E, 0x4E, 0x2C, 0x20, 0x33, 0x30, 0x30, 0x20, 0x0D, 0x0A});
  for (int line = 2; line <= 10; ++line)
    expected += bytesOf({0x2C, 0x20, 0x30, 0x20, 0x0D, 0x0A});
  // Eleven bytes for the first line and nine lines of six: 11 + 54 = 65.
  EXPECT_EQ(expected.size(), 65u);
  EXPECT_EQ(readFile("SKORAX.DAT"), expected);
}

// ---- Replacing the file ----

TEST_F(OutputFileTest, OpenAndCloseLeavesAnEmptyFileWhetherOrNotItExisted) {
  // Opening and closing without a write must still replace the file: the twelve old bytes have to
  // be gone, just as a new name has to appear empty.
  for (bool existed : {false, true}) {
    if (existed) writeFile("OUT.DAT", "OLD SCORES\r\n");
    openOutput(files, "OUT.DAT", 1);
    closeAll(files);
    EXPECT_EQ(readFile("OUT.DAT"), "") << "existed " << existed;
    EXPECT_EQ(joined(entriesOf()), "OUT.DAT");
    fs::remove("OUT.DAT");
  }
}

TEST_F(OutputFileTest, OldContentsStayUntilCloseAllThenOnlyTheNewBytes) {
  // Longer than the 602 new bytes, so writing over the old file without replacing it would leave a
  // visible tail of O characters.
  std::string old(2000, 'O');
  writeFile("OUT.DAT", old);
  openOutput(files, "OUT.DAT", 1);
  writeText(files, 1, Text(600, 'N'), PrintEnd::NewLine);  // past a write-out
  EXPECT_EQ(readFile("OUT.DAT"), old);
  closeAll(files);
  EXPECT_EQ(readFile("OUT.DAT"), Text(600, 'N') + "\r\n");
  EXPECT_EQ(joined(entriesOf()), "OUT.DAT");
}

TEST_F(OutputFileTest, NameIsUpperCasedAndOneFileWhateverTheCase) {
  openOutput(files, "skorax.dat", 1);
  // The number 2 is free, so the refusal can come only from the name, which matches the open file
  // once both are in capitals.
  EXPECT_FATAL(openOutput(files, "Skorax.Dat", 2), error::kFileAlreadyOpen);
  writeText(files, 1, "X", PrintEnd::Stay);
  closeAll(files);
  EXPECT_EQ(joined(entriesOf()), "SKORAX.DAT");
  EXPECT_EQ(readFile("SKORAX.DAT"), "X");
}

TEST_F(OutputFileTest, PermissionBitsOfTheOldFileAreKept) {
  // Under the umask 022 a newly made file would get 0644, which is not in this list, so the modes
  // can match only if they are taken over from the old file.
  for (mode_t mode : {0666, 0640, 0600, 0444}) {
    if (mode == 0444 && !runningAsRoot()) continue;  // only root may replace it
    writeFile("OUT.DAT", "OLD");
    // Set by chmod because the umask would have removed bits from a mode given at creation.
    ASSERT_EQ(::chmod("OUT.DAT", mode), 0);
    openOutput(files, "OUT.DAT", 1);
    writeText(files, 1, "NEW", PrintEnd::Stay);
    closeAll(files);
    EXPECT_EQ(readFile("OUT.DAT"), "NEW");
    EXPECT_EQ(modeOf("OUT.DAT"), mode) << std::oct << mode;
    fs::remove("OUT.DAT");
  }
}

TEST_F(OutputFileTest, NewFileGetsTheModeOfAnyNewFile) {
  for (mode_t mask : {022, 027, 077}) {
    ::umask(mask);
    openOutput(files, "NEW.DAT", 1);
    closeAll(files);
    // The masks give 0644, 0640 and 0600. A temporary kept at a fixed 0600 would pass with the
    // last mask alone.
    EXPECT_EQ(modeOf("NEW.DAT"), 0666 & ~mask) << std::oct << mask;
    fs::remove("NEW.DAT");
  }
}

TEST_F(OutputFileTest, ASymbolicLinkStaysALinkAndItsFileIsReplaced) {
  fs::create_directory("REAL");
  writeFile("REAL/SCORES", "OLD");
  fs::create_symlink("REAL/SCORES", "OUT.DAT");
  openOutput(files, "OUT.DAT", 1);
  // A directory is refused under a second number while file 1 stays open and unharmed.
  EXPECT_FATAL(openOutput(files, "REAL", 2), error::kPathFileAccessError);
  fs::create_symlink("REAL/SCORES", "ALIAS.DAT");
  // The two links have different names but lead to one file, so being already open is judged by
  // the file reached and not by the name given.
  EXPECT_FATAL(openOutput(files, "ALIAS.DAT", 2), error::kFileAlreadyOpen);
  writeFile("PLAIN.DAT", "OLD PLAIN");
  openOutput(files, "PLAIN.DAT", 3);
  fs::create_symlink("PLAIN.DAT", "ALIAS2.DAT");
  // The same rule in the other order: the file was opened by its own name first, and the link to
  // it comes second.
  EXPECT_FATAL(openOutput(files, "ALIAS2.DAT", 4), error::kFileAlreadyOpen);
  writeText(files, 1, "NEW", PrintEnd::Stay);
  closeAll(files);
  // Replacing the name OUT.DAT itself would have turned the link into a plain file and left
  // REAL/SCORES with its old bytes.
  EXPECT_TRUE(fs::is_symlink("OUT.DAT"));
  EXPECT_EQ(readFile("REAL/SCORES"), "NEW");
  EXPECT_EQ(joined(entriesOf("REAL")), "SCORES");
  EXPECT_EQ(readFile("PLAIN.DAT"), "");
  EXPECT_EQ(joined(entriesOf()), "ALIAS.DAT,ALIAS2.DAT,OUT.DAT,PLAIN.DAT,REAL");
}

TEST_F(OutputFileTest, TheFileStaysWhereItWasOpenedWhenTheCurrentDirectoryChanges) {
  fs::create_directory("ELSEWHERE");
  openOutput(files, "OUT.DAT", 1);
  // Both the write and the final replacement happen after this change, so neither may look up the
  // name again relative to the current directory.
  ASSERT_EQ(::chdir("ELSEWHERE"), 0);
  writeText(files, 1, "HERE", PrintEnd::Stay);
  closeAll(files);
  ASSERT_EQ(::chdir(".."), 0);
  EXPECT_EQ(readFile("OUT.DAT"), "HERE");
  EXPECT_TRUE(fs::is_empty("ELSEWHERE"));
}

TEST_F(OutputFileTest, TwoFilesAreWrittenIndependently) {
  openOutput(files, "A.DAT", 1);
  // 255 is the highest number accepted; 256 is among the refused ones below.
  openOutput(files, "B.DAT", 255);
  writeText(files, 255, "BBB", PrintEnd::NextZone);
  writeText(files, 1, "A", PrintEnd::NewLine);
  closeAll(files);
  EXPECT_EQ(readFile("A.DAT"), "A\r\n");
  // Three characters and eleven blanks make one zone of 14. The column belongs to the file, so
  // what goes to number 1 has no part in it.
  EXPECT_EQ(readFile("B.DAT"), "BBB" + Text(11, ' '));
  EXPECT_TRUE(files.open.empty());
}

TEST_F(OutputFileTest, CloseAllWithNoFileOpenDoesNothing) {
  closeAll(files);
  openOutput(files, "OUT.DAT", 1);
  closeAll(files);
  // The second call finds an empty table and must not touch the file that the first one finished.
  closeAll(files);
  EXPECT_EQ(joined(entriesOf()), "OUT.DAT");
  EXPECT_FATAL(writeText(files, 1, "LATE", PrintEnd::Stay), error::kBadFileNameOrNumber);
}

TEST_F(OutputFileTest, ATableGoneWithAFileOpenLeavesTheOldFileAndNoTemporary) {
  writeFile("OUT.DAT", "OLD");
  {
    OutputFiles scoped{posix};
    openOutput(scoped, "OUT.DAT", 1);
    // More than the buffer holds, so the temporary already has bytes in it when the table is
    // destroyed without closeAll. Its destruction must discard them, not put them in place of the
    // old file.
    writeText(scoped, 1, Text(1000, 'N'), PrintEnd::NewLine);
  }
  EXPECT_EQ(stateOf("OUT.DAT"), "OUT.DAT : OLD");
}

// ---- The buffer ----

struct BufferCase {
  std::size_t before;  // bytes written (one item, Stay) before the item
  std::size_t item;
  PrintEnd ending;
  // Measured before closing, because closeAll empties the buffer and takes the temporary away.
  long writtenOut;  // bytes in the temporary file right after the item, before closeAll
};

TEST_F(OutputFileTest, BufferIsWrittenOutWhenFullAndLongItemsGoStraightThrough) {
  // The write-out comes on reaching 512 bytes, not on passing them, hence 511 beside 512. With 300
  // and 213, the first 212 bytes of the second item fill the buffer and one byte stays. With 10
  // and 1000, the ten must go out before the long item or the order would break; 1010 are then in
  // the file and the two of the line end wait.
  const BufferCase cases[] = {
      {0, 511, PrintEnd::Stay, 0},          // one short of full: all still buffered
      {0, 512, PrintEnd::Stay, 512},        // exactly full: written out at once
      {0, 510, PrintEnd::NewLine, 512},     // the line end fills it
      {0, 511, PrintEnd::NewLine, 512},     // CR fills it, LF waits in the buffer
      {0, 513, PrintEnd::Stay, 513},        // one item longer than the buffer: straight through
      {300, 213, PrintEnd::Stay, 512},      // 513 in two items: written out when full, one left
      {10, 1000, PrintEnd::NewLine, 1010},  // the buffered ten, the long item, CR LF waits
      {0, 1100, PrintEnd::Stay, 1100},
  };
  for (const BufferCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.before) + " + " + std::to_string(c.item));
    openOutput(files, "OUT.DAT", 1);
    Text before(c.before, 'b');
    // A different letter from the first item, so bytes written in the wrong order would show in
    // the comparison.
    Text item(c.item, 'i');
    if (c.before > 0) writeText(files, 1, before, PrintEnd::Stay);
    writeText(files, 1, item, c.ending);
    // An expected 0 also shows that the temporary exists from opening on, since its absence would
    // give -1.
    EXPECT_EQ(temporarySize(), c.writtenOut);
    closeAll(files);
    EXPECT_EQ(readFile("OUT.DAT"), before + item + (c.ending == PrintEnd::NewLine ? "\r\n" : ""));
    EXPECT_EQ(joined(entriesOf()), "OUT.DAT");
  }
}

// ---- Errors of the arguments ----

struct NameCase {
  // Held as Text and not as a C string, so that a name can contain a NUL.
  Text name;
  int number;
  std::string_view error;
};

TEST_F(OutputFileTest, BadNumbersAndNamesAreRefusedAndCreateNothing) {
  const NameCase cases[] = {
      {"A.DAT", 0, error::kBadFileNameOrNumber},
      {"A.DAT", 256, error::kBadFileNameOrNumber},
      {"A.DAT", -1, error::kBadFileNameOrNumber},
      {"", 1, error::kBadFileNameOrNumber},
      {"*.DAT", 0, error::kBadFileNameOrNumber},  // the number is checked first
      {"*.DAT", 1, error::kBadFileName},
      {"A?.DAT", 1, error::kBadFileName},
      {"A\x01.DAT", 1, error::kBadFileName},
      {Text("A\0B", 3), 1, error::kBadFileName},
      {"A\x7F", 1, error::kBadFileName},
      {"DIR/X.DAT", 1, error::kBadFileName},
      {"/tmp/X.DAT", 1, error::kBadFileName},
      {"DIR\\X.DAT", 1, error::kBadFileName},
      {"C:X.DAT", 1, error::kBadFileName},
      {".", 1, error::kBadFileName},
      {"..", 1, error::kBadFileName},
      {Text(300, 'L'), 1, error::kBadFileName},  // longer than the file system takes
  };
  // With DIR present, "DIR/X.DAT" could really be created, so its refusal must come from the
  // separator in the name and not from a path that does not exist.
  fs::create_directory("DIR");
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.name + " #" + std::to_string(c.number));
    EXPECT_FATAL(openOutput(files, c.name, c.number), c.error);
  }
  // A refused opening may not leave an entry in the table, or its number would count as taken in
  // the next case.
  EXPECT_TRUE(files.open.empty());
  EXPECT_EQ(joined(entriesOf()), "DIR");
  EXPECT_TRUE(fs::is_empty("DIR"));
}

TEST_F(OutputFileTest, WritingToANumberNotOpenIsBadFileNameOrNumber) {
  EXPECT_FATAL(writeText(files, 1, "X", PrintEnd::NewLine), error::kBadFileNameOrNumber);
  openOutput(files, "OUT.DAT", 1);
  // Now a file is open, but under another number; the refused writes must neither reach it nor
  // close it.
  EXPECT_FATAL(writeText(files, 2, "X", PrintEnd::NewLine), error::kBadFileNameOrNumber);
  EXPECT_FATAL(writeNumber(files, 0, 1, PrintEnd::NewLine), error::kBadFileNameOrNumber);
  writeText(files, 1, "KEPT", PrintEnd::Stay);
  closeAll(files);
  EXPECT_EQ(readFile("OUT.DAT"), "KEPT");
}

TEST_F(OutputFileTest, ANumberOrPathAlreadyOpenIsRefusedAndTheOpenFileGoesOn) {
  writeFile("OTHER.DAT", "OTHER");
  openOutput(files, "OUT.DAT", 1);
  writeText(files, 1, "ONE", PrintEnd::Stay);
  // Here the number is taken and the path is free; in the next line it is the other way round.
  // Both give the same error.
  EXPECT_FATAL(openOutput(files, "OTHER.DAT", 1), error::kFileAlreadyOpen);
  EXPECT_FATAL(openOutput(files, "OUT.DAT", 2), error::kFileAlreadyOpen);
  // Continues the same file after two refusals, so "ONETWO" shows that the buffered "ONE" was not
  // lost.
  writeText(files, 1, "TWO", PrintEnd::Stay);
  closeAll(files);
  EXPECT_EQ(readFile("OUT.DAT"), "ONETWO");
  EXPECT_EQ(stateOf("OTHER.DAT"), "OTHER.DAT,OUT.DAT : OTHER");
}

// ---- Errors of the file system at opening ----

TEST_F(OutputFileTest, ADirectoryInTheFilesPlaceIsPathFileAccessError) {
  fs::create_directory("OUT.DAT");
  // The error has to come at opening, before the program has written items that could never be put
  // in place.
  EXPECT_FATAL(openOutput(files, "OUT.DAT", 1), error::kPathFileAccessError);
  EXPECT_TRUE(fs::is_directory("OUT.DAT"));
  EXPECT_EQ(joined(entriesOf()), "OUT.DAT");
  EXPECT_TRUE(files.open.empty());
}

TEST_F(OutputFileTest, AReadOnlyFileIsPathFileAccessErrorAndKept) {
  writeFile("OUT.DAT", "OLD");
  std::string refused = makeUnwritable("OUT.DAT");
  if (!refused.empty()) GTEST_SKIP() << refused;
  // For an ordinary user, renaming over a 0444 file needs write permission on the directory alone
  // and would succeed, so opening has to heed the permission of the file itself.
  EXPECT_FATAL(openOutput(files, "OUT.DAT", 1), error::kPathFileAccessError);
  EXPECT_EQ(stateOf("OUT.DAT"), "OUT.DAT : OLD");
  EXPECT_TRUE(files.open.empty());
}

TEST_F(OutputFileTest, ADirectoryThatTakesNoNewFileIsPathFileAccessError) {
  writeFile("OUT.DAT", "OLD");  // writable itself, but it cannot be replaced
  std::string refused = makeUnwritable(".");
  if (!refused.empty()) GTEST_SKIP() << refused;
  // The old file is tried as well as a new name: neither can get a temporary beside it, so both
  // fail when opened.
  EXPECT_FATAL(openOutput(files, "OUT.DAT", 1), error::kPathFileAccessError);
  EXPECT_FATAL(openOutput(files, "NEW.DAT", 1), error::kPathFileAccessError);
  EXPECT_EQ(stateOf("OUT.DAT"), "OUT.DAT : OLD");
}

TEST_F(OutputFileTest, AnotherUsersFileInAStickyDirectoryIsPathFileAccessError) {
  if (!runningAsRoot()) GTEST_SKIP() << "needs root to act as a second user";
  writeFile("OUT.DAT", "OLD");
  ASSERT_EQ(::chmod("OUT.DAT", 0666), 0);  // writable by anyone, yet not replaceable by them
  // In a sticky directory, anyone may create files, but an entry can be replaced only by its
  // owner, the directory's owner or root. The second user could therefore make a temporary and yet
  // fail at the final step, which opening has to foresee.
  ASSERT_EQ(::chmod(".", 01777), 0);
  std::string result = inChild([] {
    // The group is changed first, because after setuid the process no longer has the right to
    // change it.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) return std::string("SKIP no second user");
    PosixFiles childPosix;
    OutputFiles childFiles{childPosix};
    std::string text = fatalTextOf([&] { openOutput(childFiles, "OUT.DAT", 1); });
    return text + " | " + stateOf("OUT.DAT");
  });
  SKIP_IF_REFUSED(result);
  EXPECT_EQ(result, "Path/File access error | OUT.DAT : OLD");
}

TEST_F(OutputFileTest, AMissingDirectoryIsPathNotFound) {
  // The current directory removed from under the program.
  std::string gone = directory + "/GONE";
  fs::create_directory(gone);
  ASSERT_EQ(::chdir(gone.c_str()), 0);
  // The process stays in the removed directory, which no longer has a path, so nothing can be
  // created in it. The absolute name is used because rmdir cannot take ".".
  ASSERT_EQ(::rmdir(gone.c_str()), 0);
  EXPECT_FATAL(openOutput(files, "OUT.DAT", 1), error::kPathNotFound);
  // Needed before the second half, since the link has to be made in a directory that exists.
  ASSERT_EQ(::chdir(directory.c_str()), 0);
  // A link into a directory that does not exist.
  fs::create_symlink("NODIR/X.DAT", "OUT.DAT");
  // The link itself exists; what cannot be found is the directory of the file it leads to.
  EXPECT_FATAL(openOutput(files, "OUT.DAT", 1), error::kPathNotFound);
  EXPECT_EQ(joined(entriesOf()), "OUT.DAT");
  EXPECT_TRUE(files.open.empty());
}

TEST_F(OutputFileTest, NoFreeFileHandleIsTooManyFiles) {
  writeFile("OUT.DAT", "OLD");
  std::string result = inChild([] {
    PosixFiles childPosix;
    OutputFiles childFiles{childPosix};
    // Must come before the limit is lowered, while a handle can still be had.
    warmUpFileCalls(childPosix);
    rlimit saved{};
    ::getrlimit(RLIMIT_NOFILE, &saved);
    // open gives the lowest free number. If 0 to 4 are in use it gives 5, and a limit of 5 then
    // forbids 5 and above, so no further handle can be opened.
    int lowestFree = ::open("/dev/null", O_RDONLY);
    ::close(lowestFree);
    // Only the soft limit is changed below; with the hard limit untouched, the old value can be
    // restored without privilege.
    rlimit none = saved;
    none.rlim_cur = static_cast<rlim_t>(lowestFree);  // every handle allowed is taken
    ::setrlimit(RLIMIT_NOFILE, &none);
    // The text is taken under the limit, but stateOf opens a directory and a file, so the limit
    // has to be restored before it runs.
    std::string text = fatalTextOf([&] { openOutput(childFiles, "OUT.DAT", 1); });
    ::setrlimit(RLIMIT_NOFILE, &saved);
    return text + " | " + stateOf("OUT.DAT");
  });
  EXPECT_EQ(result, "Too many files | OUT.DAT : OLD");
}

TEST_F(OutputFileTest, NoRoomForANewFileIsTooManyFiles) {
  std::string result = inChild([] {
    std::string refused = mountTmpfsHere("nr_inodes=2");  // the root and one file
    if (!refused.empty()) return refused;
    // Takes the second and last inode, which leaves none for the temporary. Lack of room for a new
    // file counts as too many files, whereas lack of room for bytes is a full disk.
    writeFile("OUT.DAT", "OLD");
    PosixFiles childPosix;
    OutputFiles childFiles{childPosix};
    std::string text = fatalTextOf([&] { openOutput(childFiles, "OUT.DAT", 1); });
    return text + " | " + stateOf("OUT.DAT");
  });
  SKIP_IF_REFUSED(result);
  EXPECT_EQ(result, "Too many files | OUT.DAT : OLD");
}

TEST_F(OutputFileTest, AReadOnlyFileSystemIsPermissionDenied) {
  std::string result = inChild([] {
    std::string refused = mountTmpfsHere("size=64k");
    if (!refused.empty()) return refused;
    // Has to be written before the remount, after which nothing can be created here.
    writeFile("OUT.DAT", "OLD");
    refused = remountReadOnlyHere();
    if (!refused.empty()) return refused;
    PosixFiles childPosix;
    OutputFiles childFiles{childPosix};
    // An existing file and a new name are both tried, as they may fail at different steps of
    // opening but must give the same error.
    std::string existing = fatalTextOf([&] { openOutput(childFiles, "OUT.DAT", 1); });
    std::string fresh = fatalTextOf([&] { openOutput(childFiles, "NEW.DAT", 1); });
    return existing + " | " + fresh + " | " + stateOf("OUT.DAT");
  });
  SKIP_IF_REFUSED(result);
  EXPECT_EQ(result, "Permission denied | Permission denied | OUT.DAT : OLD");
}

// ---- Errors of writing ----

// Writes items of 100 bytes, then closes; names the step that failed and its error.
std::string writeUntilFailure(OutputFiles& f, std::size_t total) {
  // Expects file 1 to be open. A total of 100 is one item that stays in the buffer, so the first
  // real write falls to closeAll. With 600 the sixth item passes 512 bytes and the write happens
  // inside writeText.
  for (std::size_t done = 0; done < total; done += 100) {
    std::string text = fatalTextOf([&] { writeText(f, 1, Text(100, 'N'), PrintEnd::Stay); });
    if (text != "no error") return "writeText: " + text;
  }
  // Gives "closeAll: no error" when nothing fails, which matches no expected text.
  return "closeAll: " + fatalTextOf([&] { closeAll(f); });
}

TEST_F(OutputFileTest, AFullDiskIsDiskFullAndTheOldFileIsKept) {
  long page = ::sysconf(_SC_PAGESIZE);
  // Two pages: the old file takes one, so the new bytes meet the full disk at a
  // write-out while items are written; one page: at the first write-out, in closeAll.
  for (long pages : {2L, 1L}) {
    std::string result = inChild([&] {
      // tmpfs hands out space in whole pages, so the three bytes of the old file use up a full
      // one.
      std::string refused = mountTmpfsHere("size=" + std::to_string(pages * page));
      if (!refused.empty()) return refused;
      writeFile("OUT.DAT", "OLD");
      PosixFiles childPosix;
      OutputFiles childFiles{childPosix};
      openOutput(childFiles, "OUT.DAT", 1);
      // With pages of 4096 bytes, eight write-outs of 512 fill the free page and the ninth fails,
      // well before the 8192 bytes offered here have been written.
      std::string failure =
          writeUntilFailure(childFiles, pages == 1 ? 100 : static_cast<std::size_t>(2 * page));
      return failure + " | " + stateOf("OUT.DAT");
    });
    SKIP_IF_REFUSED(result);
    EXPECT_EQ(result,
              std::string(pages == 1 ? "closeAll" : "writeText") + ": Disk full | OUT.DAT : OLD");
  }
}

TEST_F(OutputFileTest, AFileSizeLimitIsDiskFullAndTheOldFileIsKept) {
  std::string old(1500, 'O');
  writeFile("OUT.DAT", old);
  std::string result = inChild([] {
    std::signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead
    // Set in the child, since a lowered hard limit cannot be raised again without privilege. The
    // first write-out ends at 512 bytes; the second would end at 1024, past the limit, so the
    // failure falls in writeText. The 1500 old bytes were written before the limit applied.
    rlimit limit{1000, 1000};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    PosixFiles childPosix;
    OutputFiles childFiles{childPosix};
    openOutput(childFiles, "OUT.DAT", 1);
    std::string failure = writeUntilFailure(childFiles, 2000);
    return failure + " | " + stateOf("OUT.DAT");
  });
  EXPECT_EQ(result, "writeText: Disk full | OUT.DAT : " + old);
}

// Device failures that cannot be brought about here come through the write seam.
struct DeviceCase {
  const char* what;
  // Has the parameters and result of write(2): a count of bytes taken, or -1 with errno set.
  WriteBytes device;  // in place of write(2)
  std::string_view error;
};

TEST_F(OutputFileTest, DeviceFailuresWhileWritingRaiseTheirErrorAndKeepTheOldFile) {
  // Builds a device that fails on its first call with the given code, reporting it through errno
  // as the system call does.
  auto failing = [](int code) {
    return [code](int, const void*, std::size_t) -> ssize_t {
      errno = code;
      return -1;
    };
  };
  // Shared by reference with the first case, whose answer depends on how often it has been called;
  // it is set back to 0 before each round.
  int calls = 0;
  const DeviceCase cases[] = {
      {"half written, then nothing",
       [&calls](int, const void*, std::size_t size) -> ssize_t {
         // A short write is no error in itself, so the rest has to be offered again. The second
         // answer, 0, must end the attempt as a full disk and not lead to endless retries.
         return ++calls == 1 ? static_cast<ssize_t>(size / 2) : 0;
       },
       error::kDiskFull},
      {"no space", failing(ENOSPC), error::kDiskFull},
      {"quota", failing(EDQUOT), error::kDiskFull},
      {"device error", failing(EIO), error::kDeviceIoError},
      {"device gone", failing(ENXIO), error::kDeviceUnavailable},
  };
  for (const DeviceCase& c : cases) {
    for (std::size_t size : {100, 600}) {  // written out by closeAll, or by writeText
      calls = 0;
      writeFile("OUT.DAT", "OLD");
      posix.writeBytes = c.device;
      openOutput(files, "OUT.DAT", 1);
      std::string failure = writeUntilFailure(files, size);
      EXPECT_EQ(failure,
                std::string(size == 100 ? "closeAll: " : "writeText: ") + std::string(c.error))
          << c.what;
      EXPECT_EQ(stateOf("OUT.DAT"), "OUT.DAT : OLD") << c.what;
      // When writeText fails, closeAll is not called, so the failing write itself must have taken
      // the file out of the table and removed its temporary.
      EXPECT_TRUE(files.open.empty()) << c.what;
    }
  }
  // The failed file is closed: its number is free and can be opened again.
  posix.writeBytes = ::write;
  // Tried with a working device again, so the error can come only from number 1 no longer being
  // open.
  EXPECT_FATAL(writeText(files, 1, "X", PrintEnd::Stay), error::kBadFileNameOrNumber);
  openOutput(files, "OUT.DAT", 1);
  writeText(files, 1, "AGAIN", PrintEnd::Stay);
  closeAll(files);
  EXPECT_EQ(readFile("OUT.DAT"), "AGAIN");
}

TEST_F(OutputFileTest, CloseAllFinishesTheOtherFilesWhenOneFails) {
  writeFile("A.DAT", "OLD A");
  writeFile("B.DAT", "OLD B");
  openOutput(files, "A.DAT", 1);
  openOutput(files, "B.DAT", 2);
  // closeAll writes A.DAT out first: the file of the first write fails.
  int failingFd = -1;
  posix.writeBytes = [&failingFd](int handle, const void* data, std::size_t size) -> ssize_t {
    // Remembers the handle of the first write and fails that one from then on, while writes to
    // another handle go through to the real call.
    if (failingFd < 0) failingFd = handle;
    if (handle == failingFd) {
      errno = ENOSPC;
      return -1;
    }
    return ::write(handle, data, size);
  };
  // Five bytes per file stay in the buffers, so no write reaches the device before closeAll and
  // its order decides which file fails.
  writeText(files, 1, "NEW A", PrintEnd::Stay);
  writeText(files, 2, "NEW B", PrintEnd::Stay);
  // The error must be raised only after the remaining files are finished; raising it at once would
  // leave B.DAT with its old contents and its temporary still to be dealt with.
  EXPECT_FATAL(closeAll(files), error::kDiskFull);
  EXPECT_TRUE(files.open.empty());
  EXPECT_EQ(joined(entriesOf()), "A.DAT,B.DAT");
  EXPECT_EQ(readFile("A.DAT"), "OLD A");
  EXPECT_EQ(readFile("B.DAT"), "NEW B");
}

}  // namespace
}  // namespace vorpax
