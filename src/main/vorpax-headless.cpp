// vorpax-headless: runs the whole program without a terminal, from a key
// script, on virtual time, with the in-memory screen and a recording speaker.
//
//   vorpax-headless [--script FILE] [--screen FILE] [--sound FILE]
//                   [--cast FILE] [--wav FILE] [--png FILE] [--png-size WxH]
//                   [--video FILE] [--video-size WxH]
//
// Exit code: the program's; 3 when the script ran out of keys while the
// program waited for one; 2 for a faulty command line or script.

#include <signal.h>

#include <cstdio>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/program_control.h"
#include "export/asciicast.h"
#include "export/export_recorder.h"
#include "export/wav.h"
#include "flow/program_flow.h"
#include "headless/headless_platform.h"
#include "headless/key_script.h"
#include "headless/screen_dump.h"
#include "headless/script_text.h"
#include "launch/replay_files.h"
#include "pc/frame_clock.h"
#include "picture/font_file.h"
#include "picture/picture.h"
#include "picture/png_file.h"
#include "play/game_state.h"
#include "posix/ending_signals.h"
#include "posix/posix_files.h"
#include "posix/posix_system.h"
#include "posix/whole_file.h"
#include "video/video_export.h"
#include "video/video_format.h"

namespace vorpax {
namespace {

constexpr int kExitUsage = 2;
constexpr int kExitMissingFont = 1;
// A dump, an export or a picture could not be written (the others were), in a
// run that otherwise ended with 0 or 3.
constexpr int kExitOutputFailed = 4;

struct Options {
  std::optional<std::string> script;  // standard input when absent
  std::optional<std::string> screen;
  std::optional<std::string> sound;
  // The exports: the run as an asciicast, its sound as a WAV file.
  std::optional<std::string> cast;
  std::optional<std::string> wav;
  std::optional<std::string> png;  // the screen as a picture, at the end and at each screen line
  std::optional<std::string> pngSize;  // its size, WxH
  int pngWidth = 640;                  // from it
  int pngHeight = 480;
  std::optional<std::string> video;      // the run as a video, with its sound
  std::optional<std::string> videoSize;  // its picture's size, WxH
  VideoSettings videoSettings;           // from the two
};

// The console font the pictures are drawn with is not there.
struct MissingFont {
  std::string message;
};

struct UsageError {
  std::string message;
};

constexpr std::string_view kUsage =
    " (usage: vorpax-headless [--script FILE] [--screen FILE] [--sound FILE] [--cast FILE]"
    " [--wav FILE] [--png FILE] [--png-size WxH] [--video FILE] [--video-size WxH])";

[[noreturn]] void badCommandLine(const std::string& message) {
  throw UsageError{message + std::string(kUsage)};
}

// A picture's width and height, each from 1 to kLargestPicture.
constexpr int kLargestPicture = 8192;
struct PngSize {
  int width = 0;
  int height = 0;
};

std::optional<int> pictureSide(std::string_view text) {
  if (text.empty() || text.size() > 4 || text[0] == '0') return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value > kLargestPicture) return std::nullopt;
  return value;
}

std::optional<PngSize> parsePngSize(std::string_view text) {
  const std::size_t by = text.find('x');
  if (by == std::string_view::npos) return std::nullopt;
  const std::optional<int> width = pictureSide(text.substr(0, by));
  const std::optional<int> height = pictureSide(text.substr(by + 1));
  if (!width || !height) return std::nullopt;
  return PngSize{*width, *height};
}

Options parseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    std::optional<std::string>* target = arg == "--script"       ? &options.script
                                         : arg == "--screen"     ? &options.screen
                                         : arg == "--sound"      ? &options.sound
                                         : arg == "--cast"       ? &options.cast
                                         : arg == "--wav"        ? &options.wav
                                         : arg == "--png"        ? &options.png
                                         : arg == "--png-size"   ? &options.pngSize
                                         : arg == "--video"      ? &options.video
                                         : arg == "--video-size" ? &options.videoSize
                                                                 : nullptr;
    if (!target) badCommandLine("unknown option \"" + quotedText(arg) + "\"");
    const bool isSize = target == &options.videoSize || target == &options.pngSize;
    if (i + 1 == argc)
      badCommandLine(std::string(arg) + (isSize ? " needs a size" : " needs a file name"));
    if (*target) badCommandLine(std::string(arg) + " given twice");
    *target = argv[++i];
  }
  if (options.video) {
    const std::optional<VideoFormat> format = videoFormatOf(*options.video);
    if (!format) {
      badCommandLine("--video \"" + quotedText(*options.video) +
                     "\" is no .webm, .mp4 or .mkv file");
    }
    options.videoSettings.format = *format;
  }
  if (options.pngSize) {
    if (!options.png) badCommandLine("--png-size without --png");
    const std::optional<PngSize> size = parsePngSize(*options.pngSize);
    if (!size) {
      badCommandLine("--png-size \"" + quotedText(*options.pngSize) + "\" is no size from 1x1 to " +
                     std::to_string(kLargestPicture) + "x" + std::to_string(kLargestPicture));
    }
    options.pngWidth = size->width;
    options.pngHeight = size->height;
  }
  if (options.videoSize) {
    if (!options.video) badCommandLine("--video-size without --video");
    const std::optional<VideoSize> size = parseVideoSize(*options.videoSize);
    if (!size) {
      badCommandLine("--video-size \"" + quotedText(*options.videoSize) +
                     "\" is no 640x480, 1280x960, ... (n times 640 by n times 480)");
    }
    options.videoSettings.size = *size;
  }
  return options;
}

// FILE with a number before its extension: end.png, 1 gives end-001.png.
std::string numberedName(const std::string& file, int number) {
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, "-%03d", number);
  const std::size_t slash = file.find_last_of('/');
  const std::size_t dot = file.find_last_of('.');
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return hasExtension ? file.substr(0, dot) + suffix + file.substr(dot) : file + suffix;
}

// The screen as the window shows it, in the blink phase of its program time,
// at the size (the text area in the largest 4:3 part of it).
bool writePicture(const std::string& file, const ScreenView& view, const CodePageFont& font,
                  ProgramTicks now, int width, int height) {
  const std::uint64_t frame = now * static_cast<std::uint64_t>(kFramesPerSecond) / kTimerHz;
  const Picture picture = renderScreen(view, font, phasesOfFrame(frame), width, height);
  std::string cause;
  std::string pngError;
  if (writeWholeFile(
          file, [&](int fd) { return writePng(fd, picture, pngError); }, cause)) {
    return true;
  }
  std::cerr << "vorpax-headless: cannot write \"" << quotedText(file) << "\": " << cause << '\n';
  return false;
}

bool writeFile(const std::string& file, const std::string& content) {
  std::string cause;
  if (writeWholeFile(file, content, cause)) return true;
  std::cerr << "vorpax-headless: cannot write \"" << quotedText(file) << "\": " << cause << '\n';
  return false;
}

// The program on the headless stand-ins, with the real files and programs of
// the current directory. The requested dumps are written when the run leaves
// the console, also right before a hand-over, and when the script runs out.
struct HeadlessRun {
  explicit HeadlessRun(Options o) : options(std::move(o)) {
    headless.pacer.setScreenDump([this](const std::string& file) {
      wrote(writeFile(file, screenDump(screenView(console.screen))));
      if (options.png) {
        wrote(writePicture(numberedName(*options.png, ++pictures), screenView(console.screen),
                           *font, console.now, options.pngWidth, options.pngHeight));
      }
    });
    headless.onLeave = [this] {
      if (beforeLeave) beforeLeave();
      writeDumps();
    };
    recording.recordsCast = options.cast.has_value();  // the video alone keeps no cast
  }
  HeadlessRun(const HeadlessRun&) = delete;
  HeadlessRun& operator=(const HeadlessRun&) = delete;

  void writeDumps() {
    if (options.screen) wrote(writeFile(*options.screen, screenDump(screenView(console.screen))));
    if (options.sound) wrote(writeFile(*options.sound, formatSoundLog(headless.speaker.events)));
    if (options.png) {
      wrote(writePicture(*options.png, screenView(console.screen), *font, console.now,
                         options.pngWidth, options.pngHeight));
    }
    writeExports();
  }

  // The exports record through a display and a pacer of their own, which leave
  // what the program does as it is; without them the run is not wrapped at all.
  bool exporting() const { return options.cast || options.wav || options.video; }
  Platform platform() {
    if (!exporting()) return headless.platform();
    Display& display =
        options.cast || options.video ? static_cast<Display&>(castDisplay) : headless.display;
    return Platform{display,         headless.speaker, framePacer,
                    *headless.files, *headless.system, headless};
  }
  // The video is written as the run goes: its file is made before the run starts.
  void startVideo() {
    if (!options.video) return;
    video = std::make_unique<VideoExport>(*options.video, options.videoSettings, *font,
                                          headless.speaker.events, recording.timeline);
    recording.follower = video.get();
  }
  void writeExports() {
    if (options.cast) {
      wrote(writeFile(*options.cast, finishCast(recording.cast, recording.timeline, console.now)));
    }
    if (options.wav) {
      wrote(writeFile(*options.wav, wavFile(soundSamples(headless.speaker.events,
                                                         recording.timeline, console.now))));
    }
    if (video) {
      std::string cause;
      const bool written = video->finish(console.now, screenView(console.screen), cause);
      if (!written) {
        std::cerr << "vorpax-headless: cannot write \"" << quotedText(*options.video)
                  << "\": " << cause << '\n';
      }
      wrote(written);
    }
  }

  void wrote(bool written) { outputFailed = outputFailed || !written; }

  Options options;
  std::function<void()> beforeLeave;
  bool outputFailed = false;         // a dump, an export or a picture could not be written
  std::optional<CodePageFont> font;  // with --png or --video
  int pictures = 0;                  // written at screen lines so far
  PosixFiles files;
  PosixSystem system;
  Keyboard keyboard;
  HeadlessPlatform headless{keyboard, &files, &system};
  ExportRecording recording;
  CastDisplay castDisplay{recording, [this] { return console.now; }};
  FramePacer framePacer{headless.pacer, recording};
  std::unique_ptr<VideoExport> video;  // with --video
  Console console{platform(), keyboard};
  GameState state;
};

int runHeadless(int argc, char** argv) {
  // A signal that ends the driver ends it at once, as the signal does, but
  // while the score file is being written it first takes the half-written
  // replacement away.
  EndingSignals signals(
      [](int signal) {
        removeOpenReplacements();
        endBySignalDefault(signal);
      },
      {SIGTERM, SIGHUP, SIGINT, SIGQUIT});
  Options options = parseOptions(argc, argv);
  ReadScript read = readScriptFile(options.script, "script");
  if (!read.events) throw UsageError{read.error};
  if (!read.warning.empty()) std::cerr << "vorpax-headless: " << read.warning << '\n';
  const std::vector<ScriptEvent>& script = *read.events;
  std::optional<CodePageFont> font;
  if (options.png || options.video) {
    std::string error;
    font = loadCodePageFont(kConsoleFontPath, error);
    if (!font) throw MissingFont{error};
  }
  auto run = std::make_unique<HeadlessRun>(std::move(options));
  run->font = std::move(font);
  run->startVideo();
  for (const ScriptEvent& event : script)
    run->headless.pacer.push(event);
  run->console.commandLine = commandLineFrom(argc, argv);
  // A program handed over to finds the signal mask the driver found.
  run->beforeLeave = [&signals] { signals.restoreMask(); };
  const int exitCode = runToEnd(run->console, [&] { programFlow(run->console, run->state); });
  // A run that went well is not told as such when what it was to write is missing;
  // a run that failed first keeps its own code.
  const bool wentWell = exitCode == 0 || exitCode == kExitKeysExhausted;
  return run->outputFailed && wentWell ? kExitOutputFailed : exitCode;
}

}  // namespace
}  // namespace vorpax

int main(int argc, char** argv) {
  try {
    return vorpax::runHeadless(argc, argv);
  } catch (const vorpax::UsageError& error) {
    std::cerr << "vorpax-headless: " << error.message << '\n';
    return vorpax::kExitUsage;
  } catch (const vorpax::MissingFont& error) {
    std::cerr << "vorpax-headless: " << error.message << '\n';
    return vorpax::kExitMissingFont;
  }
}
