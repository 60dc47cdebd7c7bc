// Fuzz target: the answer parsers of line input on arbitrary lines, of the
// editor's 255 codes and beyond. The input is the line itself.
//
// Text answers are checked against the rules they follow (small enough to
// restate here); number answers against the invariants every answer keeps,
// against lines that must be judged the same, and, for plain decimal numbers,
// against the C library's correctly rounded strtof.

#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "console/line_input_parse.h"
#include "fuzz_check.h"

namespace vorpax {
namespace {

bool sameAnswer(const NumberAnswer& a, const NumberAnswer& b) {
  return a.outcome == b.outcome && a.value == b.value &&
         std::signbit(a.value) == std::signbit(b.value);
}

// The text answer as the rules of a text question give it.
std::optional<Text> expectedTextAnswer(const Text& line) {
  const std::size_t start = line.find_first_not_of(" \t\n");
  if (start == Text::npos) return Text();
  if (line[start] == '"') {
    const std::size_t close = line.find('"', start + 1);
    if (close == Text::npos) return line.substr(start + 1);
    if (line.find_first_not_of(' ', close + 1) != Text::npos) return std::nullopt;
    return line.substr(start + 1, close - start - 1);
  }
  if (line.find(',', start) != Text::npos) return std::nullopt;
  Text text = line.substr(start);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

void checkTextAnswer(const Text& line) {
  const std::optional<Text> answer = parseTextAnswer(line);
  if (answer) FUZZ_CHECK(line.find(*answer) != Text::npos);
  FUZZ_CHECK(answer == expectedTextAnswer(line));
  // Leading blanks, tabs and line feeds are skipped.
  FUZZ_CHECK(parseTextAnswer(" \t\n" + line) == answer);
}

// A plain decimal number (sign, digits, point, E or D exponent) that strtof reads
// whole: its correctly rounded value is known.
std::optional<float> libraryValue(const Text& line) {
  if (line.empty()) return std::nullopt;
  if (line.find_first_not_of("0123456789.+-EeDd") != Text::npos) return std::nullopt;
  Text text = line;
  for (char& c : text) {
    if (c == 'D' || c == 'd') c = 'E';
  }
  char* end = nullptr;
  errno = 0;
  const float value = std::strtof(text.c_str(), &end);
  if (end != text.c_str() + text.size()) return std::nullopt;
  return value;
}

void checkNumberAnswer(const Text& line) {
  const NumberAnswer answer = parseNumberAnswer(line);
  if (answer.outcome == NumberAnswer::Outcome::Accepted) {
    FUZZ_CHECK(std::isfinite(answer.value));
    FUZZ_CHECK(!(answer.value == 0 && std::signbit(answer.value)));
  } else {
    FUZZ_CHECK(answer.value == 0 && !std::signbit(answer.value));
  }
  // Blanks, tabs and line feeds before the number and blanks after it change nothing.
  FUZZ_CHECK(sameAnswer(parseNumberAnswer(" \t\n" + line), answer));
  FUZZ_CHECK(sameAnswer(parseNumberAnswer(line + " "), answer));

  if (const std::optional<float> expected = libraryValue(line)) {
    if (std::isinf(*expected)) {
      FUZZ_CHECK(answer.outcome == NumberAnswer::Outcome::Overflow);
    } else {
      FUZZ_CHECK(answer.outcome == NumberAnswer::Outcome::Accepted);
      FUZZ_CHECK(answer.value == *expected);
    }
  }
}

}  // namespace
}  // namespace vorpax

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const vorpax::Text line(reinterpret_cast<const char*>(data), size);
  vorpax::checkTextAnswer(line);
  vorpax::checkNumberAnswer(line);
  return 0;
}
