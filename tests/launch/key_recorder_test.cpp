#include "launch/key_recorder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "pc/pc_keys.h"
#include "support/temporary_directory.h"

namespace vorpax {
namespace {

// A recording that cannot be written on ends there and says where and why;
// nothing is written after the line that failed, so that it never skips a key.
TEST(KeyRecorder, AWriteThatFailsEndsTheRecordingThereAndSaysWhy) {
  std::string error;
  std::unique_ptr<KeyRecorder> full = KeyRecorder::create("/dev/full", "vorpax", error);
  ASSERT_TRUE(full) << error;
  EXPECT_EQ(full->failure(),
            "the recording \"/dev/full\" stopped at line 1: No space left on device");
  full->note(100, *asciiKey(U'y'));
  EXPECT_EQ(full->failure(),
            "the recording \"/dev/full\" stopped at line 1: No space left on device");

  support::TemporaryDirectory dir;
  const std::string path = (dir.path() / "game.rec").string();
  {
    std::unique_ptr<KeyRecorder> recorder = KeyRecorder::create(path, "vorpax", error);
    ASSERT_TRUE(recorder) << error;
    recorder->note(100, *asciiKey(U'y'));
    EXPECT_TRUE(recorder->failure().empty());
  }
  std::ifstream in(path);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(text.ends_with("\n@100t type y\n")) << text;
}

}  // namespace
}  // namespace vorpax
