/*
 * Checks the exact bytes writeScoreFile leaves in SKORAX.DAT for a table of score lists. Each case
 * fills the name and score slots from index 1, runs the writer over an existing longer file, and
 * compares the whole content with lines built partly by emptyLines. No file may still be open
 * afterwards.
 */
#include "closing/score_file.h"

#include <gtest/gtest.h>

#include <ostream>

#include <vector>

#include "flow/flow_fixture.h"

namespace vorpax::testing {
namespace {

struct Slot {
  Text name;
  Single score;
};

struct FileCase {
  const char* name;
  std::vector<Slot> slots;  // slots 1 to n; the rest stay empty with 0
  Text bytes;
};

void PrintTo(const FileCase& c, std::ostream* os) {
  *os << c.name;
}

const Text kEmptyLine = ", 0 \r\n";  // 2C 20 30 20 0D 0A

Text emptyLines(int n) {
  Text t;
  for (int i = 0; i < n; ++i)
    t += kEmptyLine;
  return t;
}

// A number has a place for its sign in front and a space behind: 2.5 gives " 2.5 " and -150 gives
// "-150 ". Names are not quoted, so SMITH, JOHN yields a line with two commas.
const FileCase kFileCases[] = {
    {"PlayerFirst", {{"ANN", 300}}, "ANN, 300 \r\n" + emptyLines(9)},
    {"PlayerLast",
     {{"", 0}, {"", 0}, {"", 0}, {"", 0}, {"", 0}, {"", 0}, {"", 0}, {"", 0}, {"", 0}, {"ANN", 0}},
     emptyLines(9) + "ANN, 0 \r\n"},
    {"NameWithAComma", {{"SMITH, JOHN", 100}}, "SMITH, JOHN, 100 \r\n" + emptyLines(9)},
    {"EmptyName", {{"", 1200}}, ", 1200 \r\n" + emptyLines(9)},
    {"NegativeAndFraction", {{"A", 2.5f}, {"B", -150}}, "A, 2.5 \r\nB,-150 \r\n" + emptyLines(8)},
    {"WideNumber", {{"X", 12345678}}, "X, 1.234568E+07 \r\n" + emptyLines(9)},
    {"ControlCodesUnchanged", {{"\x1A\xFE", 1}}, "\x1A\xFE, 1 \r\n" + emptyLines(9)},
};

class ScoreFileLines : public FlowTest, public ::testing::WithParamInterface<FileCase> {};

TEST_P(ScoreFileLines, TenLinesOfNameCommaScoreAndCrLf) {
  const FileCase& c = GetParam();
  for (std::size_t i = 0; i < c.slots.size(); ++i) {
    state.hiName[i + 1] = c.slots[i].name;
    state.hiScore[i + 1] = c.slots[i].score;
  }
  state.hiName[0] = "NEVER";  // slots 0 and 11 are not part of the file
  state.hiName[11] = "NEVER";
  // PlayerFirst yields 11 + 9 * 6 = 65 bytes, so a writer that did not truncate would leave x
  // bytes after them.
  writeFile("SKORAX.DAT", Text(500, 'x'));  // longer than what is written
  writeScoreFile(game);
  EXPECT_EQ(readFile("SKORAX.DAT"), c.bytes);
  EXPECT_TRUE(console.files.open.empty());
}

INSTANTIATE_TEST_SUITE_P(Tables, ScoreFileLines, ::testing::ValuesIn(kFileCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vorpax::testing
