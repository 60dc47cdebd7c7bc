#include "terminal/terminal_probe.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "terminal/terminal_input.h"

namespace vorpax {
namespace {

// The answers as a terminal writes them, through the input decoder as live.
ProbeAnswers answersTo(const std::string& bytes) {
  TerminalInputDecoder decoder;
  std::vector<KeyEvent> keys;
  std::vector<TerminalReply> replies;
  feedBytes(decoder, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
            keys, replies);
  EXPECT_TRUE(keys.empty()) << "a reply was taken for a key";
  ProbeAnswers answers;
  for (const TerminalReply& reply : replies)
    noteProbeReply(answers, reply);
  return answers;
}

struct ProbeCase {
  const char* name;
  std::string reply;
  bool synchronizedOutput;
  bool keyboardFlags;
  bool complete;
  std::optional<int> cursorStyle = std::nullopt;
};

class ProbeReplies : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(ProbeReplies, TellWhatTheTerminalCanDo) {
  const ProbeCase& c = GetParam();
  const ProbeAnswers answers = answersTo(c.reply);
  EXPECT_EQ(answers.synchronizedOutput, c.synchronizedOutput);
  EXPECT_EQ(answers.keyboardFlags, c.keyboardFlags);
  EXPECT_EQ(answers.complete, c.complete);
  EXPECT_EQ(answers.cursorStyle, c.cursorStyle);
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, ProbeReplies,
    ::testing::Values(
        // Answers DA1 only (xterm without mode 2026, tmux, the Linux console).
        ProbeCase{"DeviceAttributesOnly", "\x1b[?62;22c", false, false, true},
        // kitty, foot, WezTerm, Ghostty: all three.
        ProbeCase{"Everything", "\x1b[?2026;2$y\x1b[?0u\x1b[?62;4c", true, true, true},
        ProbeCase{"SynchronizedSet", "\x1b[?2026;1$y\x1b[?1;2c", true, false, true},
        // Mode 2026 unknown (0) or permanently reset (4): not to be used.
        ProbeCase{"SynchronizedUnknown", "\x1b[?2026;0$y\x1b[?1;2c", false, false, true},
        ProbeCase{"SynchronizedPermanentlyReset", "\x1b[?2026;4$y\x1b[?1;2c", false, false, true},
        // Nothing yet: the probe waits (until its time runs out).
        ProbeCase{"FlagsWithoutAttributesYet", "\x1b[?0u", false, true, false},
        // Anything after DA1 comes too late to count.
        ProbeCase{"FlagsAfterAttributes", "\x1b[?62c\x1b[?0u\x1b[?2026;2$y", false, false, true},
        // xterm, kitty and foot tell their cursor style; a terminal may call the request invalid.
        ProbeCase{"CursorStyle", "\x1bP1$r2 q\x1b\\\x1b[?62;22c", false, false, true, 2},
        ProbeCase{"CursorStyleAndEverything", "\x1bP1$r5 q\x1b\\\x1b[?2026;2$y\x1b[?0u\x1b[?62;4c",
                  true, true, true, 5},
        ProbeCase{"CursorStyleInvalid", "\x1bP0$r\x1b\\\x1b[?62;22c", false, false, true},
        ProbeCase{"CursorStyleAfterAttributes", "\x1b[?62c\x1bP1$r2 q\x1b\\", false, false, true}),
    [](const ::testing::TestParamInfo<ProbeCase>& info) { return std::string(info.param.name); });

// The cursor style is asked before DA1, whose answer ends the probe.
TEST(ProbeQuery, AsksTheCursorStyleBeforeTheDeviceAttributes) {
  const std::size_t style = kCapabilityQuery.find(kCursorStyleQuery);
  ASSERT_NE(style, std::string_view::npos);
  EXPECT_LT(style, kCapabilityQuery.find("\x1b[c"));
  EXPECT_EQ(kCursorStyleQuery, "\x1bP$q q\x1b\\");
}

TEST(TrueColour, ComesFromColortermOnly) {
  EXPECT_TRUE(trueColourFromColorterm("truecolor"));
  EXPECT_TRUE(trueColourFromColorterm("24bit"));
  EXPECT_FALSE(trueColourFromColorterm(nullptr));
  EXPECT_FALSE(trueColourFromColorterm(""));
  EXPECT_FALSE(trueColourFromColorterm("256color"));
  EXPECT_EQ(capsFrom(answersTo("\x1b[?2026;2$y\x1b[?1c"), true).synchronizedOutput, true);
}

}  // namespace
}  // namespace vorpax
