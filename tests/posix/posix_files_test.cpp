// The replacements of files on Linux: what a writer killed before it could
// clean up leaves behind is taken away by the next write, and nothing of a
// writer that still runs is touched.

#include "posix/posix_files.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "support/scratch_directory.h"

namespace vorpax {
namespace {

namespace fs = std::filesystem;

// A process number that belonged to a process that has ended.
pid_t endedProcess() {
  // The child leaves through _exit, so it runs none of the exit handlers it copied from the test
  // process.
  const pid_t pid = fork();
  if (pid == 0) _exit(0);
  // An ended child keeps its number as a zombie until it is waited for; after this the number
  // belongs to no process.
  waitpid(pid, nullptr, 0);
  return pid;
}

void touch(const std::string& name) {
  std::ofstream(name) << "left";
}

// Lists the current directory, where touch writes too, so the tests count on ScratchDirectory
// making an empty directory the current one.
std::set<std::string> entries() {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator("."))
    names.insert(entry.path().filename().string());
  return names;
}

TEST(PosixFiles, TheNextWriteRemovesWhatAnEndedWriterLeftAndNothingElse) {
  support::ScratchDirectory directory;
  const std::string ended = std::to_string(endedProcess());
  // The parent of the test process is still running, so its number stands for a live writer that
  // is not the test itself.
  const std::string running = std::to_string(getppid());
  const std::string left = ".SKORAX.DAT." + ended + "-0123456789abcdef.tmp";
  const std::string ofARunningWriter = ".SKORAX.DAT." + running + "-0123456789abcdef.tmp";
  const std::string ofAnotherFile = ".OTHER.DAT." + ended + "-0123456789abcdef.tmp";
  // Right target and ended writer, but "xyz" stands where the other names have sixteen hex digits,
  // so it must stay.
  const std::string notAReplacement = ".SKORAX.DAT." + ended + "-xyz.tmp";
  for (const std::string& name : {left, ofARunningWriter, ofAnotherFile, notAReplacement})
    touch(name);

  PosixFiles files;
  const TargetResult target = files.findTarget("SKORAX.DAT");
  ASSERT_EQ(target.error, FileError::None);
  const CreateResult created = files.createReplacement(target.target);
  ASSERT_EQ(created.error, FileError::None);
  const char bytes[] = "ACE, 100 \r\n";
  // sizeof counts the closing NUL: 12 less 1 gives the 11 bytes of the line.
  ASSERT_EQ(files.write(created.handle, bytes, sizeof bytes - 1).written, sizeof bytes - 1);
  ASSERT_EQ(files.sync(created.handle), FileError::None);
  ASSERT_EQ(files.replace(created.handle), FileError::None);

  EXPECT_EQ(entries(), (std::set<std::string>{"SKORAX.DAT", ofARunningWriter, ofAnotherFile,
                                              notAReplacement}));
}

TEST(PosixFiles, AReplacementIsNamedByItsWriter) {
  support::ScratchDirectory directory;
  PosixFiles files;
  const CreateResult created = files.createReplacement(files.findTarget("OUT.DAT").target);
  ASSERT_EQ(created.error, FileError::None);
  const std::set<std::string> names = entries();
  // Before replace is called the directory holds the replacement alone; OUT.DAT does not exist
  // yet.
  ASSERT_EQ(names.size(), 1u);
  EXPECT_TRUE(names.begin()->starts_with(".OUT.DAT." + std::to_string(getpid()) + "-"))
      << *names.begin();
  files.remove(created.handle);
  EXPECT_TRUE(entries().empty());
}

}  // namespace
}  // namespace vorpax
