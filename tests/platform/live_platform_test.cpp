#include "platform/live_platform.h"

#include <gtest/gtest.h>

#include <vector>

namespace vorpax {
namespace {

struct KeyLog final : KeySink {
  void keyDown(const KeyEvent& event) override { codes.push_back(event.scanCode); }
  std::vector<std::uint8_t> codes;
};

// Keys typed before the terminal was asked are dropped; those typed after it,
// before the keyboard exists, are neither lost nor reordered.
TEST(KeyHolder, DropsKeysBeforeItOpensThenPassesHeldKeysOnInOrder) {
  KeyHolder holder;
  holder.keyDown(characterKey(28, '\r'));
  holder.open();
  holder.keyDown(characterKey(30, 'a'));
  holder.keyDown(functionKey(scan::kF1));
  KeyLog log;
  holder.attach(log);
  EXPECT_EQ(log.codes, (std::vector<std::uint8_t>{30, scan::kF1}));
  holder.keyDown(functionKey(scan::kUp));
  EXPECT_EQ(log.codes, (std::vector<std::uint8_t>{30, scan::kF1, scan::kUp}));
}

}  // namespace
}  // namespace vorpax
