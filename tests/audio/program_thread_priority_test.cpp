#include "audio/program_thread_priority.h"

#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

namespace vorpax {
namespace {

int threadNice() {
  errno = 0;
  return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
}

// The calling thread alone is raised, to nice -10 where the system grants it
// (a root test run does); never lowered, and the other threads keep theirs.
TEST(ProgramThreadPriority, RaisesTheCallingThreadAlone) {
  const int before = threadNice();
  int raised = 0;
  std::thread([&] {
    raiseProgramThreadPriority();
    raised = threadNice();
  }).join();
  EXPECT_LE(raised, before);
  if (::geteuid() == 0) {
    EXPECT_EQ(raised, -10);
  }
  EXPECT_EQ(threadNice(), before);
}

}  // namespace
}  // namespace vorpax
