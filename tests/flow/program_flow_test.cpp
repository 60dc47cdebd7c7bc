#include "flow/program_flow.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "console/program_control.h"
#include "flow_fixture.h"

namespace vorpax::testing {
namespace {

class ProgramFlowTest : public FlowTest {
 protected:
  // The program the hand-over starts, in the test's current directory.
  void SetUp() override {
    FlowTest::SetUp();
    writeFile("MENU.EXE", "MZ and the rest of a program");
  }

  // Keys for the credits and the banner.
  void passOpeningScreens() {
    type('k');
    type(kSpace);
  }
  // The answers of one player entry; a keyless game seeded with 0 follows.
  void enter(const std::string& name) {
    typeLine(name);
    typeLine("0");
  }
  // Runs the flow until it hands over; the hand-over is left to the end of the run.
  void runFlow() {
    try {
      programFlow(console, state);
    } catch (const HandOver& handOver) {
      EXPECT_EQ(handOver.path, "MENU.EXE");
      return;
    }
  }
};

TEST_F(ProgramFlowTest, OneGameFromTheCreditsToTheHandOver) {
  passOpeningScreens();
  typeLine("N");
  enter("ANN");
  typeLine("N");
  runFlow();
  EXPECT_TRUE(pacer.exhausted());
  EXPECT_EQ(state.playerName, "ANN");
  EXPECT_EQ(console.screen.width, 40);
  EXPECT_EQ(trimmed(2), " HIGH SCORES....");
  EXPECT_EQ(trimmed(17).substr(0, 20), "YOUR SCORE, ANN, WAS");
  EXPECT_EQ(trimmed(22), "PLAY AGAIN (Y OR N)? N");
  for (const KeyTrap& trap : console.keyboard.traps)
    EXPECT_EQ(trap.state, TrapState::Off);
}

TEST_F(ProgramFlowTest, LowerCaseYesAtTheInstructionsQuestionShowsThePage) {
  passOpeningScreens();
  typeLine("y");
  type('p');  // ends the page; would otherwise start the name
  enter("ANN");
  typeLine("N");
  runFlow();
  EXPECT_TRUE(pacer.exhausted());
  EXPECT_EQ(state.playerName, "ANN");
}

TEST_F(ProgramFlowTest, EmptyAnswerSkipsTheInstructions) {
  passOpeningScreens();
  typeLine("");
  enter("ANN");
  typeLine("N");
  runFlow();
  EXPECT_TRUE(pacer.exhausted());
  EXPECT_EQ(state.playerName, "ANN");
}

TEST_F(ProgramFlowTest, YRepeatsOnlyThePlayerEntryTheGameAndTheClosingScreen) {
  passOpeningScreens();
  typeLine("N");
  enter("ANN");
  typeLine("Y");
  // Shown again, the credits would take the B, and the banner would wait for a
  // space that never comes.
  enter("BOB");
  typeLine("Y");
  enter("CY");
  typeLine("N");
  runFlow();
  EXPECT_TRUE(pacer.exhausted());
  EXPECT_EQ(state.playerName, "CY");
  EXPECT_EQ(trimmed(17).substr(0, 19), "YOUR SCORE, CY, WAS");
  // The last table holds nothing of the earlier games.
  for (int r = 5; r <= 14; ++r) {
    EXPECT_EQ(trimmed(r).find("ANN"), Text::npos) << "row " << r;
    EXPECT_EQ(trimmed(r).find("BOB"), Text::npos) << "row " << r;
  }
  for (const Text& name : state.hiName) {
    EXPECT_TRUE(name.empty() || name == "CY") << name;
  }
}

TEST_F(ProgramFlowTest, LegendSwitchedOnAtLaterQuestionsStaysOnRow25AndHarmsNothing) {
  passOpeningScreens();
  typeLine("N");
  type(kCtrlT);  // at the name question: play and the closing screen stay above row 25
  enter("ANN");
  type(kCtrlT);  // off at the play-again question, and on again at the next name
  typeLine("Y");
  type(kCtrlT);
  enter("BOB");
  typeLine("N");
  runFlow();
  EXPECT_TRUE(pacer.exhausted());
  EXPECT_EQ(state.playerName, "BOB");
  EXPECT_TRUE(console.screen.legendShown);
  EXPECT_EQ(text(25, 1, 10), "1       2 ");
  EXPECT_EQ(trimmed(22), "PLAY AGAIN (Y OR N)? N");
}

struct HandOverCase {
  const char* label;
  const char* answer;
};

void PrintTo(const HandOverCase& c, std::ostream* os) {
  *os << '"' << c.answer << '"';
}

class ProgramFlowHandOver : public ProgramFlowTest,
                            public ::testing::WithParamInterface<HandOverCase> {};

TEST_P(ProgramFlowHandOver, EveryAnswerButYHandsOverToMenu) {
  passOpeningScreens();
  typeLine("N");
  enter("ANN");
  typeLine(GetParam().answer);
  runFlow();
  EXPECT_TRUE(pacer.exhausted());
  EXPECT_EQ(state.playerName, "ANN");
}

INSTANTIATE_TEST_SUITE_P(Answers, ProgramFlowHandOver,
                         ::testing::Values(HandOverCase{"LowerY", "y"}, HandOverCase{"Yes", "YES"},
                                           HandOverCase{"N", "N"}, HandOverCase{"Empty", ""},
                                           HandOverCase{"QuotedY", "\"Y \""}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace vorpax::testing
