// The headless driver's exports end to end: a whole ranking game written as an
// asciicast and a WAV file, the cast replayed in libvterm (an emulator the
// project does not write) onto the run's own final screen dump, the WAV's
// sounds measured from its samples against the game's tones, and the waits for
// a key cut alike in both.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pc/palette.h"
#include "support/headless_process.h"
#include "support/json_reader.h"
#include "support/vterm_terminal.h"
#include "support/wave_analysis.h"

namespace vorpax {
namespace {

using support::dumpLines;
using support::HeadlessDirectory;
using support::MeasuredSound;
using support::ProcessResult;
using support::readJson;
using support::VtermTerminal;

// Exit codes of the driver: 3 when the script has no more keys, 2 for a bad command line, and 4 in
// place of 3 when an output could not be written.
constexpr int kExitKeysExhausted = 3;
constexpr int kExitUsage = 2;
constexpr int kExitOutputFailed = 4;
constexpr int kSampleRate = 44'100;
constexpr int kAmplitude = 5000;  // the speaker's level
// The input clock of the PC's timer. A tone's divisor is this clock divided by its frequency,
// rounded down.
constexpr double kTimerHz = 1'193'180.0;

std::string sourceFile(const std::string& relative) {
  std::ifstream in(std::string(VORPAX_SOURCE_DIR) + "/" + relative, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Skips the instructions, enters a name and a last score of 0, and gives no key for the play
// itself.
const std::string kKeylessGame =
    "key Enter\nkey Space\ntype n\nkey Enter\ntype ACE\nkey Enter\ntype 0\nkey Enter\n";

struct CastEvent {
  double time = 0;
  std::string data;
};

struct Cast {
  // Empty when the file has no first line or that line is not JSON.
  std::optional<support::JsonValue> header;
  std::vector<CastEvent> events;
  std::vector<std::string> faults;  // lines that are no output event
};

// Reads the first line as the header and each later one as an array of time, "o" and data. A line
// of another shape goes to faults and reading goes on, so a test can show the offending line.
Cast readCast(const std::string& file) {
  Cast cast;
  std::istringstream in(file);
  std::string line;
  if (std::getline(in, line)) cast.header = readJson(line);
  while (std::getline(in, line)) {
    const auto value = readJson(line);
    const support::JsonArray* items = value ? value->array() : nullptr;
    // The order of these checks matters: the size is known before an item is indexed, and the
    // second item is known to be a string before it is compared.
    if (!items || items->size() != 3 || !(*items)[0].number() || !(*items)[1].string() ||
        *(*items)[1].string() != "o" || !(*items)[2].string()) {
      cast.faults.push_back(line);
      continue;
    }
    cast.events.push_back({std::stod((*items)[0].number()->text), *(*items)[2].string()});
  }
  return cast;
}

// The glyphs of a dump row, one UTF-8 character a cell.
std::vector<std::string> glyphsOf(const std::string& row) {
  std::vector<std::string> glyphs;
  for (char c : row) {
    // In UTF-8 a continuation byte has 10 as its top bits, so any other byte starts a new glyph.
    // The row must begin with such a byte, since back() needs an element to append to.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) glyphs.emplace_back();
    glyphs.back() += c;
  }
  return glyphs;
}

// Encodes a code up to U+FFFF in one to three bytes. For example U+2550 takes the last branch and
// gives E2 95 90.
std::string utf8Of(std::uint32_t code) {
  std::string out;
  if (code == 0) code = ' ';  // a cell never written since the clear
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
  return out;
}

bool sameColour(const VTermColor& colour, int pc) {
  const Rgb& rgb = kPcColours[static_cast<std::size_t>(pc)];
  // The colour is a union, so its type is tested before the red, green and blue members are read.
  // An indexed colour counts as different.
  return VTERM_COLOR_IS_RGB(&colour) && colour.rgb.red == rgb.red &&
         colour.rgb.green == rgb.green && colour.rgb.blue == rgb.blue;
}

// Runs the ranking game once for every test of the suite, with and without
// the exports.
class HeadlessExports : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Made here rather than as a static object, so the directories exist just from the suite's
    // start to its end. The tests read the results and must not change them, as all of them share
    // one copy.
    shared = new Shared;
    const std::string script = sourceFile("tests/e2e/scripts/ranking_game.txt");
    shared->dir.write("keys.txt", script);
    shared->exported = shared->dir.run({"--script", "keys.txt", "--screen", "screen.txt", "--sound",
                                        "sound.txt", "--cast", "game.cast", "--wav", "game.wav"});
    // A missing output becomes an empty string here; the tests then report it, each for the file
    // it needs.
    shared->screen = shared->dir.read("screen.txt").value_or("");
    shared->sound = shared->dir.read("sound.txt").value_or("");
    shared->cast = shared->dir.read("game.cast").value_or("");
    shared->wav = shared->dir.read("game.wav").value_or("");
    // The same script is passed as run's second argument instead of through --script, and in a
    // directory of its own, so neither run can find the other's score file or overwrite its dumps.
    shared->plain =
        shared->plainDir.run({"--screen", "screen.txt", "--sound", "sound.txt"}, script);
    shared->plainScreen = shared->plainDir.read("screen.txt").value_or("");
    shared->plainSound = shared->plainDir.read("sound.txt").value_or("");
    // A game without keys: the drones escape, one after another.
    shared->keylessDir.write("keys.txt", kKeylessGame);
    shared->keyless = shared->keylessDir.run(
        {"--script", "keys.txt", "--sound", "sound.txt", "--wav", "game.wav"});
    shared->keylessSound = shared->keylessDir.read("sound.txt").value_or("");
    shared->keylessWav = shared->keylessDir.read("game.wav").value_or("");
  }
  static void TearDownTestSuite() {
    // Deleting the shared results also destroys the three directories, which is why it waits for
    // the last test.
    delete shared;
    shared = nullptr;
  }

  struct Shared {
    HeadlessDirectory dir;
    HeadlessDirectory plainDir;
    HeadlessDirectory keylessDir;
    ProcessResult exported;
    ProcessResult plain;
    ProcessResult keyless;
    std::string screen, sound, cast, wav, plainScreen, plainSound, keylessSound, keylessWav;
  };
  static Shared* shared;
};

HeadlessExports::Shared* HeadlessExports::shared = nullptr;

TEST_F(HeadlessExports, TheExportsLeaveTheRunAsItWas) {
  EXPECT_EQ(shared->exported.exitCode, kExitKeysExhausted) << shared->exported.errors;
  EXPECT_EQ(shared->plain.exitCode, kExitKeysExhausted) << shared->plain.errors;
  EXPECT_EQ(shared->exported.errors, "");
  ASSERT_FALSE(shared->screen.empty());
  EXPECT_EQ(shared->screen, shared->plainScreen);
  EXPECT_EQ(shared->sound, shared->plainSound);
  // Two equal dumps could both be wrong, so the final score is looked for as well.
  EXPECT_NE(shared->screen.find("YOUR SCORE, ACE, WAS 5300"), std::string::npos);
}

TEST_F(HeadlessExports, TheCastIsAsciicastVersion2WithTimesThatNeverDecrease) {
  const Cast cast = readCast(shared->cast);
  ASSERT_TRUE(cast.header && cast.header->object()) << shared->cast.substr(0, 200);
  const support::JsonObject& fields = *cast.header->object();
  for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
           {"version", "2"}, {"width", "80"}, {"height", "25"}, {"idle_time_limit", "2"}}) {
    const auto found = fields.find(name);
    ASSERT_NE(found, fields.end()) << name;
    ASSERT_TRUE(found->second.number()) << name;
    // The number's text is compared, not its value, so a version written as 2.0 would fail.
    EXPECT_EQ(found->second.number()->text, value) << name;
  }
  // The message after the assertion is evaluated only when it fails, so front() is not called on
  // an empty list.
  EXPECT_TRUE(cast.faults.empty()) << cast.faults.front();
  ASSERT_GT(cast.events.size(), 1000u);  // play is seen frame by frame
  EXPECT_EQ(cast.events.front().time, 0.0);
  for (std::size_t i = 1; i < cast.events.size(); ++i) {
    // No wait of this run is cut: frames are a 60th of a second apart at least.
    ASSERT_GE(cast.events[i].time - cast.events[i - 1].time, 0.016666 - 1e-9) << i;
  }
  // The game lasts over three minutes of program time.
  EXPECT_GT(cast.events.back().time, 180.0);
}

TEST_F(HeadlessExports, TheCastHoldsNoSequenceARecordingHasNoUseFor) {
  const Cast cast = readCast(shared->cast);
  ASSERT_FALSE(cast.events.empty());
  // Most entries are the start of a sequence, so one entry covers its variants: the one ending in
  // 1049 matches both switching the alternate screen on and switching it off.
  const std::vector<std::pair<std::string, std::string>> forbidden = {
      {"\x1b[?1049", "the alternate screen"},
      {"\x1b[?2026", "synchronized output"},
      {"\x1b[>", "a keyboard protocol push or a version probe"},
      {"\x1b[<u", "a keyboard protocol pop"},
      {"\x1b[?u", "a keyboard protocol query"},
      {"\x1b[c", "a device attributes probe"},
      {"\x1b[6n", "a cursor position probe"},
      {"\x1b[?1004", "focus reports"},
      {"\x1b]", "an operating system command"},
      {"\x1bP", "a device control string"},
      {"\x07", "a bell"},
  };
  for (std::size_t i = 0; i < cast.events.size(); ++i) {
    for (const auto& [bytes, what] : forbidden)
      ASSERT_EQ(cast.events[i].data.find(bytes), std::string::npos) << what << " in event " << i;
  }
  // The first event moves the cursor home and clears the screen, so playback does not depend on
  // what the terminal showed before.
  EXPECT_TRUE(cast.events.front().data.starts_with("\x1b[H"));
  EXPECT_NE(cast.events.front().data.find("\x1b[2J"), std::string::npos);
}

TEST_F(HeadlessExports, TheCastReplayedInLibvtermEndsOnTheRunsFinalScreen) {
  const Cast cast = readCast(shared->cast);
  const std::vector<std::string> dump = dumpLines(shared->screen);
  ASSERT_EQ(dump.size(), 51u);
  // The same 25 rows and 80 columns that the cast's header announces; another size would wrap or
  // place the output differently.
  VtermTerminal terminal(25, 80);
  for (const CastEvent& event : cast.events)
    terminal.feed(event.data);
  EXPECT_TRUE(terminal.faults().empty()) << terminal.faults().front();

  std::istringstream header(dump[0]);
  int width = 0, cursorRow = 0, cursorColumn = 0, switchedOn = 0;
  header >> width >> cursorRow >> cursorColumn >> switchedOn;
  ASSERT_EQ(width, 40);
  // With a width of 40 the margin is 20, so screen column 1 is terminal column 21.
  const int left = (80 - width) / 2;  // the screen is centred
  int compared = 0;
  for (int row = 1; row <= 25; ++row) {
    // Split into glyphs first, because a byte offset in the row is not a column once a glyph takes
    // more than one byte.
    const std::vector<std::string> glyphs = glyphsOf(dump[static_cast<std::size_t>(row)]);
    ASSERT_EQ(glyphs.size(), static_cast<std::size_t>(width)) << row;
    const std::string& attributes = dump[static_cast<std::size_t>(25 + row)];
    for (int column = 1; column <= width; ++column) {
      SCOPED_TRACE(testing::Message() << "row " << row << ", column " << column);
      const VTermScreenCell cell = terminal.cell(row, left + column);
      const std::string want = glyphs[static_cast<std::size_t>(column - 1)];
      ASSERT_EQ(utf8Of(cell.chars[0]), want);
      const int attribute =
          std::stoi(attributes.substr(static_cast<std::size_t>(2 * (column - 1)), 2), nullptr, 16);
      // The low four bits are the foreground, the next three the background, and the top bit means
      // blinking. So 8F is colour 15 on colour 0, blinking, and may be caught with its foreground
      // equal to its background.
      const int foreground = attribute & 0x0F;
      const int background = (attribute >> 4) & 0x07;
      EXPECT_TRUE(sameColour(cell.bg, background));
      // A blank shows no foreground; a blinking glyph may be in its hidden phase.
      if (want != " " && want != "\u00a0") {
        EXPECT_TRUE(sameColour(cell.fg, foreground) ||
                    ((attribute & 0x80) != 0 && sameColour(cell.fg, background)));
      }
      ++compared;
    }
  }
  // Shows that the loops went over the whole screen, 1000 cells, and did not pass by comparing too
  // few.
  EXPECT_EQ(compared, 25 * 40);
  // Line input's cursor at the play-again question.
  EXPECT_TRUE(terminal.cursorVisible());
  EXPECT_EQ(terminal.cursorRow(), cursorRow);
  EXPECT_EQ(terminal.cursorColumn(), left + cursorColumn);
}

std::vector<MeasuredSound> wavSounds(const std::string& file) {
  const auto wav = support::readWav(file);
  // An unreadable file gives no sounds, so callers must check the list before indexing it or a
  // loop over it would prove nothing.
  if (!wav) return {};
  return support::measureSounds(wav->samples, kAmplitude, kSampleRate);
}

int count(const std::string& text, const std::string& what) {
  int n = 0;
  // The search resumes one character after each match, so overlapping matches count too. The
  // patterns used here start with a space and end with a newline, which keeps " 3977 7" from
  // matching a longer number.
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    ++n;
  return n;
}

TEST_F(HeadlessExports, TheWavIsPcmMono44100HzOf16BitsAsLongAsTheCast) {
  const auto wav = support::readWav(shared->wav);
  ASSERT_TRUE(wav) << shared->wav.size() << " bytes";
  EXPECT_EQ(wav->format, 1);
  EXPECT_EQ(wav->channels, 1);
  EXPECT_EQ(wav->sampleRate, kSampleRate);
  // One channel of two-byte samples gives 44100 * 2 = 88200 bytes a second and a block of 2 bytes.
  EXPECT_EQ(wav->bytesPerSecond, 2 * kSampleRate);
  EXPECT_EQ(wav->blockAlign, 2);
  EXPECT_EQ(wav->bitsPerSample, 16);
  const Cast cast = readCast(shared->cast);
  ASSERT_FALSE(cast.events.empty());
  // The division is done in double; whole seconds would be too coarse for the tolerance of about a
  // frame below.
  const double seconds = static_cast<double>(wav->samples.size()) / kSampleRate;
  // Both end with the run (the last frame may come up to a frame later).
  EXPECT_NEAR(seconds, cast.events.back().time, 1.0 / 60 + 1e-3);
}

std::vector<int> explosionDivisors() {
  std::vector<int> divisors;
  // One divisor for each frequency from 300 to 315 Hz, 16 in all, by integer division: 1193180 /
  // 300 gives 3977 and 1193180 / 315 gives 3787. The first one also serves to recognise an
  // explosion.
  for (int f = 300; f <= 315; ++f)
    divisors.push_back(static_cast<int>(kTimerHz) / f);
  return divisors;
}
const int kEscapeDivisor = static_cast<int>(kTimerHz) / 55;  // 21 694

TEST_F(HeadlessExports, TheRankingGamesWavSoundsTheBeepAndEveryExplosion) {
  const std::vector<MeasuredSound> sounds = wavSounds(shared->wav);
  ASSERT_FALSE(sounds.empty());
  // The banner's beep: the PC's 896 Hz for a fifth of a second.
  ASSERT_EQ(sounds[0].tones.size(), 1u);
  EXPECT_EQ(sounds[0].tones[0].divisor, 1331);
  // A fifth of a second is 8820 samples. Start and end are positions in samples, and the tolerance
  // is a hundredth of one.
  EXPECT_NEAR(sounds[0].end - sounds[0].start, kSampleRate / 5.0, 0.01);
  const std::vector<int> explosion = explosionDivisors();
  int explosions = 0;
  for (const MeasuredSound& sound : sounds) {
    // A sound that does not begin with the divisor 3977 is something else and is skipped; the
    // comparison with the log below makes sure that no explosion is lost this way.
    if (sound.tones.front().divisor != explosion.front()) continue;
    SCOPED_TRACE(testing::Message() << "the explosion at sample " << sound.start);
    // The helper returns an empty string when the tones follow the divisors in order with 7 steps
    // each, and otherwise a text that the failure prints.
    EXPECT_EQ(support::toneRunFault(sound, explosion, 7, kSampleRate), "");
    ++explosions;
  }
  // As many as the sound log tells: each hit's explosion starts with 300 Hz.
  EXPECT_GT(explosions, 10);
  EXPECT_EQ(explosions, count(shared->sound, " 3977 7\n"));
}

TEST_F(HeadlessExports, TheKeylessGamesWavSoundsEveryDronesEscape) {
  EXPECT_EQ(shared->keyless.exitCode, kExitKeysExhausted) << shared->keyless.errors;
  const std::vector<MeasuredSound> sounds = wavSounds(shared->keylessWav);
  // Each escape is 55 Hz for 33 steps; escapes in a row sound as one longer
  // tone, from silence to silence, a whole number of escapes long.
  const double escapeSamples = 33 * support::samplesPerStep(kSampleRate);
  int escapes = 0;
  for (const MeasuredSound& sound : sounds) {
    // An escape has one tone throughout, so sounds with several tones or another divisor are
    // passed over.
    if (sound.tones.size() != 1 || sound.tones[0].divisor != kEscapeDivisor) continue;
    SCOPED_TRACE(testing::Message() << "the escape at sample " << sound.start);
    const double length = sound.end - sound.start;
    // The nearest whole number of escapes: a tone of 66 steps counts as two. The check below then
    // demands that the length is that multiple to within a hundredth of a sample.
    const double inRow = std::round(length / escapeSamples);
    EXPECT_GE(inRow, 1.0);
    EXPECT_NEAR(length, inRow * escapeSamples, 0.01);
    escapes += static_cast<int>(inRow);
  }
  EXPECT_GT(escapes, 5);
  // The log has one line for each escape while the WAV joins neighbours, so the totals agree only
  // if joined tones were split correctly above.
  EXPECT_EQ(escapes, count(shared->keylessSound, " 21694 33\n"));
}

// A wait for a key at the credits, as long as the script says: the cast and
// the WAV keep at most two seconds of it, the banner and its beep coming then.
struct WaitCase {
  std::string name;
  int waitMilliseconds;
  // When the banner is expected in the exports: the wait itself up to two seconds, and 2.0 for
  // anything longer.
  double bannerSeconds;
};

// GoogleTest finds this by the type's namespace and prints the case's name instead of its raw
// bytes.
void PrintTo(const WaitCase& c, std::ostream* out) {
  *out << c.name;
}

class CutWaits : public ::testing::TestWithParam<WaitCase> {};

TEST_P(CutWaits, AreCutToTwoSecondsInTheCastAndTheWavAlike) {
  const WaitCase& c = GetParam();
  HeadlessDirectory dir;
  // The number after the plus sign is the wait in milliseconds before the key is pressed.
  ProcessResult result = dir.run({"--cast", "run.cast", "--wav", "run.wav"},
                                 "+" + std::to_string(c.waitMilliseconds) + " key Enter\n");
  EXPECT_EQ(result.exitCode, kExitKeysExhausted) << result.errors;
  const Cast cast = readCast(dir.read("run.cast").value_or(""));
  ASSERT_GE(cast.events.size(), 2u);
  // The credits blink (LHSC) every 16/60 s until the banner.
  const std::size_t blinkFrames = static_cast<std::size_t>(std::ceil(c.bannerSeconds * 60 / 16));
  ASSERT_EQ(cast.events.size(), blinkFrames + 1);
  for (std::size_t i = 0; i < blinkFrames; ++i)
    EXPECT_NEAR(cast.events[i].time, static_cast<double>(i) * 16 / 60, 2e-6) << i;
  // The banner comes at the first frame after the key: a trap check later.
  const double banner = cast.events.back().time;
  EXPECT_NEAR(banner, c.bannerSeconds, 0.005);
  const std::vector<MeasuredSound> sounds = wavSounds(dir.read("run.wav").value_or(""));
  // The beep must be the only sound, so its start can be set against the banner's time.
  ASSERT_EQ(sounds.size(), 1u);
  EXPECT_EQ(sounds[0].tones[0].divisor, 1331);
  // The beep follows the banner's drawing within an engine step.
  EXPECT_NEAR(sounds[0].start / kSampleRate, banner, 2048 / kTimerHz);
}

// The cases stand on both sides of the limit: 1000 and 2000 milliseconds are kept whole, while
// 10000 and 60000 both shrink to the same two seconds.
INSTANTIATE_TEST_SUITE_P(
    Credits, CutWaits,
    ::testing::Values(WaitCase{"OneSecondKept", 1000, 1.0}, WaitCase{"TwoSecondsKept", 2000, 2.0},
                      WaitCase{"TenSecondsCut", 10000, 2.0}, WaitCase{"AMinuteCut", 60000, 2.0}),
    [](const ::testing::TestParamInfo<WaitCase>& info) { return info.param.name; });

TEST(HeadlessExportRuns, TheSameScriptGivesTheSameFilesByteForByte) {
  std::vector<std::string> casts;
  std::vector<std::string> wavs;
  for (int run = 0; run < 2; ++run) {
    HeadlessDirectory dir;
    ProcessResult result =
        dir.run({"--cast", "run.cast", "--wav", "run.wav"}, "+2500 key Enter\n" + kKeylessGame);
    EXPECT_EQ(result.exitCode, kExitKeysExhausted) << result.errors;
    casts.push_back(dir.read("run.cast").value_or(""));
    wavs.push_back(dir.read("run.wav").value_or(""));
  }
  // Two missing files would compare equal, so both must first be shown to have content.
  ASSERT_FALSE(casts[0].empty());
  ASSERT_FALSE(wavs[0].empty());
  // Compared inside EXPECT_TRUE so that a failure does not print both files in full.
  EXPECT_TRUE(casts[0] == casts[1]);
  EXPECT_TRUE(wavs[0] == wavs[1]);
}

// Every output that cannot be written (a dump, an export, a picture, a screen
// line's dump) is told in one line naming it, the others are written, and the
// run that would have ended with 3 ends with 4.
struct OutputFault {
  const char* name;
  // The test adds --sound to these arguments, so a case must not give that option itself.
  std::vector<std::string> args;
  const char* script;
  const char* named;  // the file its line names
};

class UnwritableOutput : public ::testing::TestWithParam<OutputFault> {};

TEST_P(UnwritableOutput, IsToldInOneLineAndEndsWithItsOwnCode) {
  const OutputFault& fault = GetParam();
  HeadlessDirectory dir;
  // Gives the PNG case a path that exists but is a directory and so cannot be opened as a file.
  std::filesystem::create_directory(dir.path() / "folder");
  std::vector<std::string> args = fault.args;
  args.insert(args.end(), {"--sound", "sound.txt"});
  ProcessResult result = dir.run(args, fault.script);
  EXPECT_EQ(result.exitCode, kExitOutputFailed) << result.errors;
  // Exactly one newline means that one fault is told once, with no second message from a later
  // write or close.
  EXPECT_EQ(std::count(result.errors.begin(), result.errors.end(), '\n'), 1) << result.errors;
  // The text after the colon is the system's reason, which differs between the cases and is left
  // open.
  EXPECT_TRUE(result.errors.starts_with(std::string("vorpax-headless: cannot write \"") +
                                        fault.named + "\": "))
      << result.errors;
  EXPECT_TRUE(dir.read("sound.txt")) << "the other outputs are written";
}

// The faults strike at different moments: /dev/full can be opened but refuses the data written to
// it, while a missing folder or a directory fails at the opening. The last case has no arguments
// because its output is asked for by a line of the script.
INSTANTIATE_TEST_SUITE_P(
    Outputs, UnwritableOutput,
    ::testing::Values(
        OutputFault{"WavOnAFullDevice", {"--wav", "/dev/full"}, "key Enter\n", "/dev/full"},
        OutputFault{
            "CastInAMissingFolder", {"--cast", "missing/x.cast"}, "key Enter\n", "missing/x.cast"},
        OutputFault{"PngNamingAFolder", {"--png", "folder"}, "key Enter\n", "folder"},
        OutputFault{"ScreenOnAFullDevice", {"--screen", "/dev/full"}, "key Enter\n", "/dev/full"},
        OutputFault{
            "ScreenLineInAMissingFolder", {}, "key Enter\nscreen missing/x\n", "missing/x"}),
    [](const ::testing::TestParamInfo<OutputFault>& info) { return std::string(info.param.name); });

// Stands apart from the cases above because they add a --sound of their own, and a repeated output
// option is a usage error.
TEST(HeadlessExportOptions, ASoundLogOnAFullDeviceIsToldAndEndsWithItsOwnCode) {
  HeadlessDirectory dir;
  ProcessResult result = dir.run({"--sound", "/dev/full", "--screen", "screen.txt"}, "key Enter\n");
  EXPECT_EQ(result.exitCode, kExitOutputFailed);
  EXPECT_EQ(result.errors,
            "vorpax-headless: cannot write \"/dev/full\": No space left on device\n");
  EXPECT_TRUE(dir.read("screen.txt"));
}

TEST(HeadlessExportOptions, AMissingOrRepeatedFileIsCode2AndOneLine) {
  HeadlessDirectory dir;
  // The first two lack the file name after the option; the others give one option twice, once
  // directly and once with another option between.
  const std::vector<std::vector<std::string>> commandLines = {
      {"--cast"},
      {"--wav"},
      {"--cast", "a.cast", "--cast", "b.cast"},
      {"--wav", "a.wav", "--screen", "s.txt", "--wav", "b.wav"},
  };
  for (const auto& args : commandLines) {
    SCOPED_TRACE(args.size());
    ProcessResult result = dir.run(args, "key Enter\n");
    EXPECT_EQ(result.exitCode, kExitUsage);
    ASSERT_FALSE(result.errors.empty());
    // The first newline is also the last character, so the message is a single complete line.
    EXPECT_EQ(result.errors.find('\n'), result.errors.size() - 1) << result.errors;
    // A bad command line must be refused before anything is written, even for the options that
    // were correct.
    EXPECT_FALSE(dir.read("a.cast") || dir.read("a.wav") || dir.read("s.txt"));
  }
}

TEST(HeadlessExportOptions, AnExportThatCannotBeWrittenIsReportedAndTheRunGoesOn) {
  HeadlessDirectory dir;
  ProcessResult result =
      dir.run({"--cast", "missing/run.cast", "--wav", "missing/run.wav", "--screen", "screen.txt"},
              "key Enter\n");
  EXPECT_EQ(result.exitCode, kExitOutputFailed);
  // Both messages are searched for rather than compared as a whole, so their order and the
  // system's reason stay open.
  EXPECT_NE(result.errors.find("vorpax-headless: cannot write \"missing/run.cast\""),
            std::string::npos)
      << result.errors;
  EXPECT_NE(result.errors.find("vorpax-headless: cannot write \"missing/run.wav\""),
            std::string::npos)
      << result.errors;
  // Two failed exports must not stop the run from reaching its end and writing the screen dump.
  EXPECT_TRUE(dir.read("screen.txt"));
}

}  // namespace
}  // namespace vorpax
