// Fuzz target: the exports of a headless run on arbitrary key scripts, wired as
// vorpax-headless wires them with --cast, --wav, --png, --screen and --sound:
// the cast's display and the frame pacer around the script's, every export
// written whenever the run leaves the console, and the screen dump and the
// picture at each screen line. Everything is written into memory (the picture
// through a memory file), nothing to disk.
//
// Input: the key script of fuzz_script.h, byte 0 = 0xFF a screen line (at most
// kMaxScreens). The files are in memory as in fuzz_program, so MENU.EXE never
// exists. A run ends when the script runs out or when the export's clock (waits
// cut to 2 s) passes kExportLimit, which stops it as the end of a script does:
// the WAV of a long run grows by 88 KB a second.
//
// What must hold, cheaply checked: the cast is its header line, then event
// lines [S.UUUUUU, "o", "JSON"] in order of time up to a frame after the run's
// end, the first one starting at the cursor's home; the WAV's header (RIFF and
// data sizes, PCM, mono, 44 100 Hz, 16 bits) agrees with its data, which lasts
// the whole run, within the speaker's amplitude, silent without a sound; the
// PNG decodes to exactly the picture drawn (640 x 480, 8-bit RGB); the screen
// dump has its 51 lines of the right widths and the sound log its three kinds
// of line.

#include <png.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audio/sound_queue.h"
#include "console/console.h"
#include "console/program_control.h"
#include "export/asciicast.h"
#include "export/export_recorder.h"
#include "export/wav.h"
#include "flow/program_flow.h"
#include "fuzz_check.h"
#include "fuzz_script.h"
#include "headless/headless_platform.h"
#include "headless/screen_dump.h"
#include "pc/frame_clock.h"
#include "picture/font_file.h"
#include "picture/picture.h"
#include "picture/png_file.h"
#include "play/game_state.h"

namespace vorpax {
namespace {

constexpr std::size_t kMaxPresses = 1000;
constexpr std::uint64_t kScriptTimeLimitMilliseconds = 60 * 1000;
constexpr std::size_t kMaxScreens = 3;
constexpr ProgramTicks kExportLimit = ticksFromMilliseconds(40 * 1000);
constexpr ProgramTicks kRunLimit = ticksFromMilliseconds(10 * 60 * 1000);
constexpr int kPictureWidth = 640;
constexpr int kPictureHeight = 480;

const CodePageFont& consoleFont() {
  static const CodePageFont font = [] {
    std::string error;
    std::optional<CodePageFont> loaded = loadCodePageFont(kConsoleFontPath, error);
    if (!loaded) {
      std::fprintf(stderr, "fuzz_exports needs the console font (Debian's %s): %s\n",
                   kConsoleFontPackage, error.c_str());
      std::abort();
    }
    return *loaded;
  }();
  return font;
}

// Stops the run, as the end of its script would, once the exports are long
// enough; between the frame pacer and the script's pacer, so that the frame
// pacer sees what it sees in vorpax-headless.
class LimitPacer final : public Pacer {
 public:
  LimitPacer(Pacer& inner, const ExportTimeline& timeline) : inner_(inner), timeline_(timeline) {}
  PaceDecision reachTime(ProgramTicks now) override {
    stopAfterLimit(now);
    return inner_.reachTime(now);
  }
  ProgramTicks idle(ProgramTicks now, IdleKind kind) override {
    stopAfterLimit(now);
    return inner_.idle(now, kind);
  }

 private:
  void stopAfterLimit(ProgramTicks now) {
    if (now > kRunLimit || exportTime(timeline_, now) > kExportLimit) throw KeysExhausted{};
  }
  Pacer& inner_;
  const ExportTimeline& timeline_;
};

// ---- The checks of each export ----

std::uint32_t littleEndian(std::string_view bytes, std::size_t at, int count) {
  std::uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i)
    value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
  return value;
}

// The largest magnitude of a run's samples, millions of them.
FUZZ_PLAIN_READ int loudest(const std::int16_t* samples, std::size_t count) {
  int most = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const int magnitude = samples[i] < 0 ? -samples[i] : samples[i];
    most = magnitude > most ? magnitude : most;
  }
  return most;
}

void checkWav(std::string_view wav, const std::vector<std::int16_t>& samples,
              const ExportTimeline& timeline, ProgramTicks end, bool anySound) {
  FUZZ_CHECK(wav.size() >= 44);
  FUZZ_CHECK(wav.substr(0, 4) == "RIFF" && wav.substr(8, 8) == "WAVEfmt ");
  FUZZ_CHECK(littleEndian(wav, 4, 4) == wav.size() - 8);
  FUZZ_CHECK(littleEndian(wav, 16, 4) == 16);     // the fmt chunk's size
  FUZZ_CHECK(littleEndian(wav, 20, 2) == 1);      // PCM
  FUZZ_CHECK(littleEndian(wav, 22, 2) == 1);      // mono
  FUZZ_CHECK(littleEndian(wav, 24, 4) == 44100);  // samples a second
  FUZZ_CHECK(littleEndian(wav, 28, 4) == 88200);  // bytes a second
  FUZZ_CHECK(littleEndian(wav, 32, 2) == 2);      // block align
  FUZZ_CHECK(littleEndian(wav, 34, 2) == 16);     // bits a sample
  FUZZ_CHECK(wav.substr(36, 4) == "data");
  // The data: the samples, 16-bit little-endian (this machine's order).
  FUZZ_CHECK(littleEndian(wav, 40, 4) == wav.size() - 44);
  FUZZ_CHECK(wav.size() - 44 == 2 * samples.size());
  FUZZ_CHECK(samples.empty() ||
             std::memcmp(wav.data() + 44, samples.data(), 2 * samples.size()) == 0);
  // The whole run on the export's clock, within the speaker's amplitude.
  FUZZ_CHECK(samples.size() * kTimerHz >= exportTime(timeline, end) * kAudioSampleRate);
  const int most = loudest(samples.data(), samples.size());
  FUZZ_CHECK(most <= kSpeakerAmplitude);
  if (!anySound) FUZZ_CHECK(most == 0);
}

// A JSON string's body up to its closing quote, as jsonString writes it.
std::size_t jsonStringEnd(std::string_view line, std::size_t at) {
  for (;;) {
    FUZZ_CHECK(at < line.size());
    const auto c = static_cast<unsigned char>(line[at]);
    FUZZ_CHECK(c >= 0x20 && c != 0x7F);
    if (c == '"') return at;
    if (c == '\\') {
      FUZZ_CHECK(at + 1 < line.size());
      const char escaped = line[at + 1];
      if (escaped == 'u') {
        FUZZ_CHECK(at + 6 <= line.size() && line.substr(at + 2, 2) == "00");
        for (char h : line.substr(at + 4, 2))
          FUZZ_CHECK((h >= '0' && h <= '9') || (h >= 'a' && h <= 'f'));
        at += 6;
      } else {
        FUZZ_CHECK(escaped == '"' || escaped == '\\');
        at += 2;
      }
    } else {
      ++at;
    }
  }
}

bool allDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

void checkCast(std::string_view cast, const ExportTimeline& timeline, ProgramTicks end,
               bool presented) {
  constexpr std::string_view kHeaderStart =
      "{\"version\": 2, \"width\": 80, \"height\": 25, \"idle_time_limit\": 2";
  FUZZ_CHECK(!cast.empty() && cast.back() == '\n');
  const std::size_t headerEnd = cast.find('\n');
  const std::string_view header = cast.substr(0, headerEnd);
  FUZZ_CHECK(header.starts_with(kHeaderStart) && header.ends_with('}'));
  FUZZ_CHECK(header.find("timestamp") == std::string_view::npos);
  // Frames come at most one a frame after the end, on the export's clock.
  const std::uint64_t lastMicros =
      (exportTime(timeline, end) + kCastFrameTicks) * 1'000'000 / kTimerHz + 1;
  std::uint64_t micros = 0;
  std::size_t events = 0;
  for (std::size_t at = headerEnd + 1; at < cast.size();) {
    const std::size_t lineEnd = cast.find('\n', at);
    const std::string_view line = cast.substr(at, lineEnd - at);
    at = lineEnd + 1;
    FUZZ_CHECK(line.starts_with('['));
    const std::size_t point = line.find('.');
    FUZZ_CHECK(point != std::string_view::npos && point + 7 <= line.size());
    FUZZ_CHECK(allDigits(line.substr(1, point - 1)) && allDigits(line.substr(point + 1, 6)));
    const std::uint64_t eventMicros =
        std::stoull(std::string(line.substr(1, point - 1))) * 1'000'000 +
        std::stoull(std::string(line.substr(point + 1, 6)));
    FUZZ_CHECK(eventMicros >= micros && eventMicros <= lastMicros);
    micros = eventMicros;
    FUZZ_CHECK(line.substr(point + 7, 8) == ", \"o\", \"");
    const std::size_t bodyStart = point + 15;
    // The first frame starts at the cursor's home, then clears the screen.
    if (events == 0) FUZZ_CHECK(line.substr(bodyStart).starts_with("\\u001b[H"));
    const std::size_t quote = jsonStringEnd(line, bodyStart);
    FUZZ_CHECK(line.substr(quote) == "\"]");
    ++events;
  }
  // A presented screen is drawn at least once.
  FUZZ_CHECK(events > 0 || !presented);
}

// The number of UTF-8 code points of a line.
std::size_t codePoints(std::string_view line) {
  std::size_t count = 0;
  for (char c : line)
    count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

void checkScreenDump(std::string_view dump) {
  std::vector<std::string_view> lines;
  for (std::size_t at = 0; at < dump.size();) {
    const std::size_t end = dump.find('\n', at);
    FUZZ_CHECK(end != std::string_view::npos);
    lines.push_back(dump.substr(at, end - at));
    at = end + 1;
  }
  FUZZ_CHECK(lines.size() == 1 + 2 * kScreenRows);
  unsigned width = 0, row = 0, column = 0, visible = 0;
  char rest = 0;
  const std::string first(lines[0]);
  FUZZ_CHECK(std::sscanf(first.c_str(), "%u %u %u %u%c", &width, &row, &column, &visible, &rest) ==
             4);
  FUZZ_CHECK(width == 40 || width == 80);
  FUZZ_CHECK(row >= 1 && row <= kScreenRows && column >= 1 && column <= width + 1);
  FUZZ_CHECK(visible <= 1);
  for (int r = 1; r <= kScreenRows; ++r) {
    FUZZ_CHECK(codePoints(lines[static_cast<std::size_t>(r)]) == width);
    const std::string_view hex = lines[static_cast<std::size_t>(r + kScreenRows)];
    FUZZ_CHECK(hex.size() == 2 * width &&
               hex.find_first_not_of("0123456789ABCDEF") == std::string_view::npos);
  }
}

void checkSoundLog(std::string_view log) {
  for (std::size_t at = 0; at < log.size();) {
    const std::size_t end = log.find('\n', at);
    FUZZ_CHECK(end != std::string_view::npos);
    const std::string line(log.substr(at, end - at));
    at = end + 1;
    unsigned long long step = 0, divisor = 0, steps = 0;
    char rest = 0;
    const bool tone =
        std::sscanf(line.c_str(), "tone %llu %llu %llu%c", &step, &divisor, &steps, &rest) == 3;
    const bool other = std::sscanf(line.c_str(), "beep %llu%c", &step, &rest) == 1 ||
                       std::sscanf(line.c_str(), "stop %llu%c", &step, &rest) == 1;
    FUZZ_CHECK(tone || other);
  }
}

// Whether the 8-bit RGB bytes are the picture's pixels.
FUZZ_PLAIN_READ bool samePixels(const Pixel* pixels, const png_byte* rgb, std::size_t count) {
  Pixel differ = 0;
  for (std::size_t i = 0; i < count; ++i)
    differ |= pixels[i] ^ (Pixel{rgb[3 * i]} << 16 | Pixel{rgb[3 * i + 1]} << 8 | rgb[3 * i + 2]);
  return differ == 0;
}

// The PNG as the driver writes it for the view at program time `now`, read
// back and decoded: it must be the picture, pixel for pixel.
void checkPicture(const ScreenView& view, ProgramTicks now) {
  const std::uint64_t frame = now * static_cast<std::uint64_t>(kFramesPerSecond) / kTimerHz;
  const Picture picture =
      renderScreen(view, consoleFont(), phasesOfFrame(frame), kPictureWidth, kPictureHeight);
  FUZZ_CHECK(picture.width == kPictureWidth && picture.height == kPictureHeight);
  const int fd = ::memfd_create("fuzz_exports.png", MFD_CLOEXEC);
  FUZZ_CHECK(fd >= 0);
  std::string error;
  FUZZ_CHECK(writePng(fd, picture, error));
  const off_t size = ::lseek(fd, 0, SEEK_END);
  FUZZ_CHECK(size > 8);
  std::string png(static_cast<std::size_t>(size), '\0');
  FUZZ_CHECK(::pread(fd, png.data(), png.size(), 0) == size);
  ::close(fd);
  FUZZ_CHECK(png.starts_with("\x89PNG\r\n\x1a\n"));

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  FUZZ_CHECK(png_image_begin_read_from_memory(&image, png.data(), png.size()) != 0);
  FUZZ_CHECK(image.width == kPictureWidth && image.height == kPictureHeight);
  FUZZ_CHECK(image.format == PNG_FORMAT_RGB);
  std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
  FUZZ_CHECK(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) != 0);
  FUZZ_CHECK(pixels.size() == 3 * picture.pixels.size());
  FUZZ_CHECK(samePixels(picture.pixels.data(), pixels.data(), picture.pixels.size()));
}

// ---- The run ----

struct ExportsRun {
  ExportsRun() {
    headless.pacer.setScreenDump([this](const std::string&) {
      checkScreenDump(screenDump(screenView(console.screen)));
      checkPicture(screenView(console.screen), console.now);
    });
    headless.onLeave = [this] { writeDumps(); };
  }
  ExportsRun(const ExportsRun&) = delete;
  ExportsRun& operator=(const ExportsRun&) = delete;

  // What vorpax-headless writes when the run leaves the console.
  void writeDumps() {
    checkScreenDump(screenDump(screenView(console.screen)));
    checkSoundLog(formatSoundLog(headless.speaker.events));
    checkPicture(screenView(console.screen), console.now);
    const std::string cast = finishCast(recording.cast, recording.timeline, console.now);
    checkCast(cast, recording.timeline, console.now, recording.cast.presented);
    const std::vector<std::int16_t> samples =
        soundSamples(headless.speaker.events, recording.timeline, console.now);
    checkWav(wavFile(samples), samples, recording.timeline, console.now,
             !headless.speaker.events.empty());
    ++leaves;
  }

  Keyboard keyboard;
  HeadlessPlatform headless{keyboard};
  ExportRecording recording;
  CastDisplay castDisplay{recording, [this] { return console.now; }};
  LimitPacer limitPacer{headless.pacer, recording.timeline};
  FramePacer framePacer{limitPacer, recording};
  Console console{Platform{castDisplay, headless.speaker, framePacer, headless.memoryFiles,
                           headless.standInSystem, headless},
                  keyboard};
  GameState state;
  int leaves = 0;
};

}  // namespace
}  // namespace vorpax

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vorpax;
  ExportsRun run;
  fuzz::loadScript(run.headless.pacer, data, size,
                   {.presses = kMaxPresses,
                    .milliseconds = kScriptTimeLimitMilliseconds,
                    .screenByte = 0xFF,
                    .screens = kMaxScreens});
  runToEnd(run.console, [&] { programFlow(run.console, run.state); });
  // Every end of the run leaves the console, and the exports are written there.
  FUZZ_CHECK(run.leaves > 0);
  return 0;
}
