// vorpax-protocol.js, the JavaScript module the build writes from
// web/web_protocol.h for the page and the worker: the module of this build
// holds the header's values, and the script that writes it works out what a
// header line says and refuses a line it cannot read.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "support/shell.h"
#include "support/temporary_directory.h"
#include "web/web_protocol.h"

namespace vorpax {
namespace {

// Whether the text is a JavaScript name of capitals, digits and underscores.
bool constantName(std::string_view text) {
  // moduleConstants hands over an empty name for each line that isn't a well-formed export, so
  // this return is what gets such a line reported.
  if (text.empty()) return false;
  for (char c : text)
    if (!(c >= 'A' && c <= 'Z') && !(c >= '0' && c <= '9') && c != '_') return false;
  return true;
}

// The `export const NAME = VALUE;` lines of a module, by name; every other
// line must be a comment.
std::map<std::string, std::string> moduleConstants(std::istream& in, std::string& problems) {
  // The trailing space belongs to the prefix: the name starts right behind these 13 characters.
  constexpr std::string_view kExport = "export const ";
  constexpr std::string_view kIs = " = ";
  std::map<std::string, std::string> constants;
  std::string line;
  while (std::getline(in, line)) {
    // A view into `line`, good only until the next getline; the map below builds its own strings
    // from the pieces.
    const std::string_view text = line;
    // substr shortens the count on a short line rather than throwing. An empty line is no comment
    // either, so it falls through and is reported.
    if (text.substr(0, 2) == "//") continue;
    // The first match splits the line, so a string value may itself hold " = ".
    const std::size_t is = text.find(kIs);
    // The npos test must come before the sum, which would wrap around for npos. getline has taken
    // the newline off, so the last character has to be the semicolon itself.
    const bool exported = text.substr(0, kExport.size()) == kExport && is != std::string::npos &&
                          text.size() > is + kIs.size() && text.back() == ';';
    const std::string_view name =
        exported ? text.substr(kExport.size(), is - kExport.size()) : std::string_view{};
    if (!constantName(name)) {
      problems += "neither a constant nor a comment: " + line + "\n";
      continue;
    }
    // For `export const SLOT = 64;` the prefix is 13 long, `is` is 17 and the size 23, so the
    // value has 23 - 17 - 3 - 1 = 2 characters: the semicolon is left out, while the quotes of a
    // string value stay in.
    const std::string_view value = text.substr(is + kIs.size(), text.size() - is - kIs.size() - 1);
    // emplace keeps the first value of a repeated name; the later line only shows up in
    // `problems`.
    if (!constants.emplace(name, value).second) problems += "twice: " + line + "\n";
  }
  return constants;
}

// Nothing is escaped, so this suits texts without quotes or backslashes.
std::string quoted(const char* text) {
  return std::string("\"") + text + "\"";
}

// The compiler's values of the header's constants are set against the text the script wrote, so a
// number must stand in the module in plain decimal, as std::to_string gives it. A constant added
// to the header needs a row here too.
TEST(WebProtocol, TheBuildsModuleHoldsTheHeadersValues) {
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"SIGNALS_WORD", std::to_string(kSignalsWord)},
      {"WRITTEN_WORD", std::to_string(kWrittenWord)},
      {"TAKEN_WORD", std::to_string(kTakenWord)},
      {"CANVAS_WIDTH_WORD", std::to_string(kCanvasWidthWord)},
      {"CANVAS_HEIGHT_WORD", std::to_string(kCanvasHeightWord)},
      {"SLEEP_WORD", std::to_string(kSleepWord)},
      {"HELD_WORD", std::to_string(kHeldWord)},
      {"SHARED_HEADER_WORDS", std::to_string(kSharedHeaderWords)},
      {"SLOTS", std::to_string(kSlots)},
      {"SLOT_WORDS", std::to_string(kSlotWords)},
      {"SHARED_WORDS", std::to_string(kSharedWords)},
      {"SLOT_KIND_WORD", std::to_string(kSlotKindWord)},
      {"SLOT_MODIFIERS_WORD", std::to_string(kSlotModifiersWord)},
      {"SLOT_CHARACTER_WORD", std::to_string(kSlotCharacterWord)},
      {"SLOT_CODE_LENGTH_WORD", std::to_string(kSlotCodeLengthWord)},
      {"SLOT_CODE_WORD", std::to_string(kSlotCodeWord)},
      {"MAX_CODE_BYTES", std::to_string(kMaxCodeBytes)},
      {"KEY_DOWN_SLOT", std::to_string(kKeyDownSlot)},
      {"KEY_UP_SLOT", std::to_string(kKeyUpSlot)},
      {"FOCUS_LOST_SLOT", std::to_string(kFocusLostSlot)},
      {"REPLAY_PAUSE_SLOT", std::to_string(kReplayPauseSlot)},
      {"REPLAY_SPEED_SLOT", std::to_string(kReplaySpeedSlot)},
      {"SLOT_VALUE_WORD", std::to_string(kSlotValueWord)},
      {"FASTEST_REPLAY", std::to_string(kFastestReplay)},
      {"REPLAY_TICKS_PER_SECOND", std::to_string(kReplayTicksPerSecond)},
      {"MAX_REPLAY_BYTES", std::to_string(kMaxReplayBytes)},
      {"SHIFT_BIT", std::to_string(kShiftBit)},
      {"CTRL_BIT", std::to_string(kCtrlBit)},
      {"ALT_BIT", std::to_string(kAltBit)},
      {"ALT_GRAPH_BIT", std::to_string(kAltGraphBit)},
      {"META_BIT", std::to_string(kMetaBit)},
      {"NUM_LOCK_BIT", std::to_string(kNumLockBit)},
      {"CAPS_LOCK_BIT", std::to_string(kCapsLockBit)},
      {"TONE_SOUND", std::to_string(kToneSound)},
      {"OFF_SOUND", std::to_string(kOffSound)},
      {"PLAY_INPUT", std::to_string(kPlayInput)},
      {"ANY_KEY_INPUT", std::to_string(kAnyKeyInput)},
      {"LINE_INPUT", std::to_string(kLineInput)},
      {"YES_NO_INPUT", std::to_string(kYesNoInput)},
      {"RUNNING_MESSAGE", quoted(kRunningMessage)},
      {"FRAME_MESSAGE", quoted(kFrameMessage)},
      {"SOUND_WANTED_MESSAGE", quoted(kSoundWantedMessage)},
      {"FILE_MESSAGE", quoted(kFileMessage)},
      {"ERROR_MESSAGE", quoted(kErrorMessage)},
      {"ENDED_MESSAGE", quoted(kEndedMessage)},
      {"FAILED_MESSAGE", quoted(kFailedMessage)},
      {"RECORDED_MESSAGE", quoted(kRecordedMessage)},
      {"REPLAY_MESSAGE", quoted(kReplayMessage)},
      {"BAD_REPLAY_MESSAGE", quoted(kBadReplayMessage)},
      {"INPUT_MESSAGE", quoted(kInputMessage)},
  };
  std::ifstream in(VORPAX_PROTOCOL_MODULE);
  ASSERT_TRUE(in) << VORPAX_PROTOCOL_MODULE << " is missing";
  std::string problems;
  const std::map<std::string, std::string> module = moduleConstants(in, problems);
  EXPECT_EQ(problems, "");
  // A missing name fails without ending the loop, so one run lists every difference.
  for (const auto& [name, value] : expected) {
    const auto found = module.find(name);
    if (found == module.end()) {
      ADD_FAILURE() << name << " is not in the module";
      continue;
    }
    EXPECT_EQ(found->second, value) << name;
  }
  // The loop finds only names the module lacks; the equal count rules out extra ones.
  EXPECT_EQ(module.size(), expected.size()) << "the module holds constants this table lacks";
}

// A header given to the script, and the module's constants it must write (as
// NAME=VALUE lines), or nothing when it must refuse the header.
struct ScriptCase {
  // Becomes part of the test's name, so it must be unique and hold only letters, digits and
  // underscores.
  const char* name;
  const char* header;
  // In order of name, whatever the header's order, because they are compared with what comes out
  // of a sorted map.
  std::vector<std::string> constants;  // empty: refused
};

// In the second case kC is 3 * 4 + (5 - 3) = 14 and kD is 1 << 3 = 8; kA also begins the name kAb,
// so putting 3 for kA inside longer names would spoil the expression. The first case has a lone
// bracket and a semicolon in a comment, characters that matter to CMake's lists.
const ScriptCase kScriptCases[] = {
    {"NamesInCapitalsWithUnderscores",
     "// the ring from [8 on; a ] alone\ninline constexpr int kSlotWords = 12;\n"
     "inline constexpr int kA = 1;\n",
     {"A=1", "SLOT_WORDS=12"}},
    {"ExpressionsOfTheConstantsAbove",
     "inline constexpr int kA = 3;\ninline constexpr int kAb = 5;\n"
     "inline constexpr int kC = kA * 4 + (kAb - kA);\ninline constexpr int kD = 1 << kA;\n",
     {"A=3", "AB=5", "C=14", "D=8"}},
    {"OtherLinesAreLeftAlone",
     "namespace x {\nstatic_assert((kSlots & (kSlots - 1)) == 0);\n"
     "inline constexpr std::int32_t kA = -2;\n}\n",
     {"A=-2"}},
    {"CharacterStrings",
     "inline constexpr char kFrameMessage[] = \"sound-wanted\";\n",
     {"FRAME_MESSAGE=\"sound-wanted\""}},
    {"AConstantNotAbove", "inline constexpr int kA = kB + 1;\ninline constexpr int kB = 1;\n", {}},
    {"AConstantOverTwoLines", "inline constexpr int kA =\n    1;\n", {}},
    {"ANumberOfAnotherType", "inline constexpr double kA = 1.5;\n", {}},
    {"AnExpressionOfOtherThings", "inline constexpr int kA = sizeof(int);\n", {}},
    {"TheSameNameTwice", "inline constexpr int kA = 1;\ninline constexpr int kA = 2;\n", {}},
};

class ProtocolScript : public ::testing::TestWithParam<ScriptCase> {};

// Runs the script as a separate CMake process on a header in a directory of the test's own, then
// reads the result with the same parser as the build's module.
TEST_P(ProtocolScript, WritesTheHeadersConstantsOrRefusesIt) {
  const ScriptCase& c = GetParam();
  support::TemporaryDirectory dir("vorpax-protocol");
  const std::string header = (dir.path() / "protocol.h").string();
  const std::string module = (dir.path() / "protocol.js").string();
  // The unnamed stream closes at the end of this statement, so the whole header is on disk before
  // CMake starts.
  std::ofstream(header) << c.header;
  int status = 0;
  // CMake wants the -D definitions ahead of -P. Its errors go to stderr, which 2>&1 brings into
  // `said` for the check below.
  const std::string said = support::runShell(
      support::shellQuoted(VORPAX_CMAKE) + " -DHEADER=" + support::shellQuoted(header) +
          " -DOUTPUT=" + support::shellQuoted(module) + " -P " +
          support::shellQuoted(VORPAX_PROTOCOL_SCRIPT) + " 2>&1",
      &status);
  if (c.constants.empty()) {
    EXPECT_NE(status, 0) << "the script took the header:\n" << c.header;
    // A failed run alone isn't enough: CMake could fail for another reason, so the output must
    // also name the header, followed by a colon.
    EXPECT_NE(said.find("protocol.h:"), std::string::npos) << "no line named:\n" << said;
    return;
  }
  ASSERT_EQ(status, 0) << said;
  std::ifstream in(module);
  std::string problems;
  std::vector<std::string> written;
  // The call is finished before the first turn, so `problems` is complete by then, and the
  // returned map lives until the loop ends.
  for (const auto& [name, value] : moduleConstants(in, problems))
    written.push_back(name + "=" + value);
  EXPECT_EQ(problems, "");
  EXPECT_EQ(written, c.constants);
}

INSTANTIATE_TEST_SUITE_P(Headers, ProtocolScript, ::testing::ValuesIn(kScriptCases),
                         [](const ::testing::TestParamInfo<ScriptCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace vorpax
