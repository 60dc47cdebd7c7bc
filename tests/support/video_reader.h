#pragma once
// Videos read back with Debian's ffmpeg and ffprobe (package ffmpeg), programs
// apart from the project's own use of FFmpeg's libraries: their streams'
// fields, chosen frames as pixels, the sound as 44 100 Hz samples, and what
// the programs said on standard error.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "picture/picture.h"
#include "support/shell.h"
#include "support/temporary_directory.h"

namespace vorpax::support {

struct CommandResult {
  std::string output;  // standard output, bytes as they are
  std::string errors;  // standard error
  int status = -1;
};

// The file's bytes; empty when it cannot be read.
inline std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Runs the command with sh, keeping its standard error apart.
inline CommandResult runCommand(const std::string& command) {
  const TemporaryDirectory scratch("vorpax-command");
  const std::filesystem::path errorFile = scratch.path() / "stderr";
  CommandResult result;
  result.output = runShell(command + " 2>" + shellQuoted(errorFile.string()), &result.status);
  std::ifstream in(errorFile, std::ios::binary);
  std::ostringstream errors;
  errors << in.rdbuf();
  result.errors = errors.str();
  return result;
}

// The fields of one stream ("v:0", "a:0") as ffprobe -v error tells them;
// nb_read_frames counts the frames by decoding them all.
struct StreamProbe {
  std::map<std::string, std::string> fields;
  std::string errors;
  std::string field(const std::string& name) const {
    const auto found = fields.find(name);
    return found == fields.end() ? "" : found->second;
  }
};

inline StreamProbe probeStream(const std::filesystem::path& video, const std::string& stream) {
  const CommandResult result = runCommand(
      "ffprobe -v error -count_frames -select_streams " + stream +
      " -show_entries stream -of default=noprint_wrappers=1 " + shellQuoted(video.string()));
  StreamProbe probe;
  probe.errors = result.errors;
  if (result.status != 0) probe.errors += "ffprobe failed";
  std::istringstream lines(result.output);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t equals = line.find('=');
    if (equals != std::string::npos) probe.fields[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return probe;
}

// When the stream's first decoded frame is to be shown or played, in seconds
// as ffprobe writes them (what a player keeps of the first packet, after a
// codec's own delay); empty when it has none.
inline std::string firstFrameTime(const std::filesystem::path& video, const std::string& stream) {
  const CommandResult result =
      runCommand("ffprobe -v error -select_streams " + stream +
                 " -read_intervals %+#4 -show_entries frame=best_effort_timestamp_time"
                 " -of default=noprint_wrappers=1:nokey=1 " +
                 shellQuoted(video.string()));
  std::istringstream lines(result.output);
  std::string first;
  std::getline(lines, first);
  return first;
}

// Frames by their numbers (counted from 0 in the order decoded), as pictures of
// the given size; fewer when the video has fewer.
inline std::vector<Picture> decodeFrames(const std::filesystem::path& video,
                                         std::vector<int> numbers, int width, int height,
                                         std::string* errors = nullptr) {
  std::sort(numbers.begin(), numbers.end());
  std::string select;
  for (int n : numbers)
    select += (select.empty() ? "" : "+") + std::string("eq(n\\,") + std::to_string(n) + ")";
  const CommandResult result = runCommand(
      "ffmpeg -v error -nostdin -i " + shellQuoted(video.string()) + " -an -vf " +
      shellQuoted("select=" + select) + " -fps_mode passthrough -f rawvideo -pix_fmt rgb24 -");
  if (errors) *errors = result.errors;
  std::vector<Picture> pictures;
  const std::size_t frameBytes = static_cast<std::size_t>(width) * height * 3;
  for (std::size_t at = 0; at + frameBytes <= result.output.size(); at += frameBytes) {
    Picture picture;
    picture.width = width;
    picture.height = height;
    picture.pixels.resize(static_cast<std::size_t>(width) * height);
    const auto* bytes = reinterpret_cast<const unsigned char*>(result.output.data() + at);
    for (std::size_t i = 0; i < picture.pixels.size(); ++i)
      picture.pixels[i] = static_cast<Pixel>(bytes[3 * i]) << 16 |
                          static_cast<Pixel>(bytes[3 * i + 1]) << 8 | bytes[3 * i + 2];
    pictures.push_back(std::move(picture));
  }
  return pictures;
}

// The sound track decoded to 16-bit mono samples at 44 100 Hz.
inline std::vector<std::int16_t> decodeSound(const std::filesystem::path& video,
                                             std::string* errors = nullptr) {
  const CommandResult result =
      runCommand("ffmpeg -v error -nostdin -i " + shellQuoted(video.string()) +
                 " -vn -f s16le -ac 1 -ar 44100 -acodec pcm_s16le -");
  if (errors) *errors = result.errors;
  std::vector<std::int16_t> samples(result.output.size() / 2);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const auto low = static_cast<unsigned char>(result.output[2 * i]);
    const auto high = static_cast<unsigned char>(result.output[2 * i + 1]);
    samples[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(low | high << 8));
  }
  return samples;
}

}  // namespace vorpax::support
