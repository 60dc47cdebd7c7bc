// The same checks built natively and for the browser, so that a test can see
// that the WebAssembly build of the console and the game gives exactly the
// native results: a whole headless run from a key script (screen, sound log,
// files, exit code), and the number parser and formatter over many inputs.
//
// Natively: web_build_check run SCRIPT (- for standard input) | numbers COUNT,
// printing the result.
// For the browser's toolchain: the module exports vorpaxCheckRun and
// vorpaxCheckNumbers, which return the same text; a Node.js test compares.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/line_input_parse.h"
#include "console/program_control.h"
#include "console/text_screen.h"
#include "flow/program_flow.h"
#include "headless/headless_platform.h"
#include "headless/key_script.h"
#include "headless/screen_dump.h"
#include "play/game_state.h"

namespace vorpax {
namespace {

std::string checkRun(std::string_view scriptText) {
  Keyboard keyboard;
  HeadlessPlatform headless{keyboard};
  std::string result;
  Console console{headless.platform(), keyboard};
  headless.onLeave = [&] {
    result += screenDump(screenView(console.screen));
    result += "-- sound --\n" + formatSoundLog(headless.speaker.events);
  };
  for (const ScriptEvent& event : parseKeyScript(scriptText))
    headless.pacer.push(event);
  GameState state;
  const int exitCode = runToEnd(console, [&] { programFlow(console, state); });
  for (const auto& [name, bytes] : headless.memoryFiles.contents)
    result += "-- file " + name + " --\n" + bytes + "\n";
  return result + "-- exit " + std::to_string(exitCode) + " --\n";
}

// Answers made of the characters numbers are typed with, from a fixed
// generator: the same inputs in both builds.
std::string checkNumbers(int count) {
  constexpr std::string_view kAlphabet = "0123456789012345678901234567890123456789..+-EeDd &HO ";
  std::uint64_t state = 0x9E3779B97F4A7C15u;
  auto next = [&] {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return static_cast<std::uint32_t>(state >> 33);
  };
  std::string result;
  for (int i = 0; i < count; ++i) {
    Text line;
    const std::uint32_t length = 1 + next() % 16;
    for (std::uint32_t j = 0; j < length; ++j)
      line += kAlphabet[next() % kAlphabet.size()];
    const NumberAnswer answer = parseNumberAnswer(line);
    result += line + "|" + std::to_string(static_cast<int>(answer.outcome)) + "|";
    if (answer.outcome == NumberAnswer::Outcome::Accepted) result += formatNumber(answer.value);
    result += "\n";
  }
  return result;
}

}  // namespace
}  // namespace vorpax

#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>

namespace {
std::string lastResult;
}

extern "C" EMSCRIPTEN_KEEPALIVE const char* vorpaxCheckRun(const char* script, int length) {
  lastResult = vorpax::checkRun(std::string_view(script, static_cast<std::size_t>(length)));
  return lastResult.c_str();
}

extern "C" EMSCRIPTEN_KEEPALIVE const char* vorpaxCheckNumbers(int count) {
  lastResult = vorpax::checkNumbers(count);
  return lastResult.c_str();
}
#else
#include <fstream>
#include <iostream>
#include <sstream>

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "run") == 0) {
    std::ostringstream text;
    if (std::strcmp(argv[2], "-") == 0) {
      text << std::cin.rdbuf();
    } else {
      std::ifstream file(argv[2], std::ios::binary);
      if (!file) {
        std::cerr << "web_build_check: cannot read " << argv[2] << "\n";
        return 1;
      }
      text << file.rdbuf();
    }
    std::cout << vorpax::checkRun(text.str());
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "numbers") == 0) {
    std::cout << vorpax::checkNumbers(std::stoi(argv[2]));
    return 0;
  }
  std::cerr << "usage: web_build_check run SCRIPT|- | numbers COUNT\n";
  return 2;
}
#endif
