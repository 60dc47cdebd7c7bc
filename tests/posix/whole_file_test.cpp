/*
 * Reads and writes real files, devices and descriptors through readWholeFile and writeWholeFile,
 * and checks both the result and the words given for a failure. A read hands back its bytes, fault
 * and cause in one WholeFile, while a write returns a bool and fills a string of the caller's. The
 * content to write comes either as a text or as a function that is given the open descriptor.
 */
#include "posix/whole_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/temporary_directory.h"

namespace vorpax {
namespace {

namespace fs = std::filesystem;

TEST(WholeFile, ReadsAFileUpToItsLimit) {
  support::TemporaryDirectory dir;
  const std::string path = (dir.path() / "keys.txt").string();
  std::ofstream(path) << "key Enter\n";
  // The text is 10 bytes long with its newline, so a limit of 10 still takes it and a limit of 9
  // does not.
  const WholeFile file = readWholeFile(path, 10);
  EXPECT_EQ(file.fault, WholeFile::Fault::None);
  EXPECT_EQ(file.bytes, "key Enter\n");
  EXPECT_EQ(readWholeFile(path, 9).fault, WholeFile::Fault::TooLarge);
}

// /dev/zero has no end: the limit is found without keeping more than it.
TEST(WholeFile, AFileWithoutEndIsTooLarge) {
  const WholeFile file = readWholeFile(std::string("/dev/zero"), 1 << 20);
  EXPECT_EQ(file.fault, WholeFile::Fault::TooLarge);
  EXPECT_TRUE(file.bytes.empty());
}

TEST(WholeFile, ADirectoryOrAMissingFileCannotBeRead) {
  support::TemporaryDirectory dir;
  const WholeFile folder = readWholeFile(dir.path().string(), 100);
  EXPECT_EQ(folder.fault, WholeFile::Fault::CannotRead);
  EXPECT_EQ(folder.cause, "Is a directory");
  const WholeFile missing = readWholeFile((dir.path() / "none").string(), 100);
  EXPECT_EQ(missing.fault, WholeFile::Fault::CannotRead);
  EXPECT_EQ(missing.cause, "No such file or directory");
}

TEST(WholeFile, AClosedStandardInputCannotBeRead) {
  // The copy keeps the real standard input open, so it can be put back before the expectations
  // run.
  const int saved = ::dup(STDIN_FILENO);
  ASSERT_GE(saved, 0);
  ::close(STDIN_FILENO);
  // No path means standard input, whose descriptor is closed here.
  const WholeFile file = readWholeFile(std::nullopt, 100);
  ::dup2(saved, STDIN_FILENO);
  ::close(saved);
  EXPECT_EQ(file.fault, WholeFile::Fault::CannotRead);
  EXPECT_EQ(file.cause, "Bad file descriptor");
}

// A file that could not be written whole is not left half written; a device
// such as /dev/full is not removed.
TEST(WholeFile, AFailedWriteRemovesTheRegularFileItBegan) {
  support::TemporaryDirectory dir;
  const std::string path = (dir.path() / "dump.txt").string();
  std::string cause;
  EXPECT_FALSE(writeWholeFile(
      path,
      [](int fd) {
        EXPECT_EQ(::write(fd, "half", 4), 4);
        // The callback's errno is what the cause is made from, so it is set last, after the write
        // that succeeded.
        errno = ENOSPC;
        return false;
      },
      cause));
  EXPECT_EQ(cause, "No space left on device");
  EXPECT_FALSE(fs::exists(path));

  EXPECT_FALSE(writeWholeFile("/dev/full", std::string_view("bytes"), cause));
  EXPECT_EQ(cause, "No space left on device");
  EXPECT_TRUE(fs::exists("/dev/full"));

  // The path that failed before can be written again.
  EXPECT_TRUE(writeWholeFile(path, std::string_view("whole\n"), cause));
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "whole");
}

}  // namespace
}  // namespace vorpax
