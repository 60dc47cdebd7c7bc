/*
 * Joins the autopilot and the headless console: one function turns a won game into a recording
 * under a fixed heading, the other replays a recording's keys through the whole program and reads
 * the score off the screen. Running out of keys is an expected end of a replay, so that exception
 * is swallowed.
 */
#include "support/world_recordings.h"

#include "console/program_control.h"
#include "console/text_screen.h"
#include "flow/program_flow.h"
#include "headless/headless.h"
#include "headless/key_script.h"
#include "support/headless_console.h"

namespace vorpax::support {

WorldRecording winningRecording(const std::string& name, int firstSeed) {
  const RecordedGame game = recordWinningGame(name, firstSeed);
  return {std::string(kRecordingHeading) + "a test on 2026-12-21 12:00:00 UTC\n" + game.script,
          game.score};
}

std::string closingScoreRow(const std::string& recording) {
  HeadlessConsole run;
  for (const ScriptEvent& event : parseKeyScript(recording))
    run.pacer.push(event);
  GameState state;
  try {
    runToEnd(run.console, [&] { programFlow(run.console, state); });
  } catch (const KeysExhausted&) {
  }
  // The recording ends at the first game's play-again question.
  if (!rowText(run.console.screen, 22).starts_with("PLAY AGAIN (Y OR N)? ")) return {};
  std::string row = rowText(run.console.screen, 17);
  // Trailing blanks go; for a blank row npos + 1 wraps to 0 and gives an empty text.
  return row.substr(0, row.find_last_not_of(' ') + 1);
}

}  // namespace vorpax::support
