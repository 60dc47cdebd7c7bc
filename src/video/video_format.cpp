/*
 * Reads a video's format from its file name and its picture size from a "WxH" text, giving nothing
 * where the text does not fit.
 */
#include "video/video_format.h"

#include <cctype>
#include <charconv>
#include <string>

namespace vorpax {
namespace {

std::string lowerCase(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// A decimal number of digits alone, no sign or blank; nothing otherwise.
std::optional<int> wholeNumber(std::string_view text) {
  // Five characters keep the value under 100 000, so neither it nor the size arithmetic can
  // overflow an int.
  if (text.empty() || text.size() > 5) return std::nullopt;
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character that is no digit, so "480x2" would pass as 480 without
  // the test of end.
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<VideoFormat> videoFormatOf(std::string_view file) {
  // Only the part after the last slash counts: "runs.mp4/game" has no extension.
  const std::size_t slash = file.find_last_of('/');
  const std::string_view name = slash == std::string_view::npos ? file : file.substr(slash + 1);
  const std::size_t dot = name.find_last_of('.');
  if (dot == std::string_view::npos) return std::nullopt;
  const std::string extension = lowerCase(name.substr(dot + 1));
  if (extension == "webm") return VideoFormat::WebM;
  if (extension == "mp4") return VideoFormat::Mp4;
  if (extension == "mkv") return VideoFormat::Matroska;
  return std::nullopt;
}

std::optional<VideoSize> parseVideoSize(std::string_view text) {
  const std::size_t by = text.find('x');
  if (by == std::string_view::npos) return std::nullopt;
  const std::optional<int> width = wholeNumber(text.substr(0, by));
  const std::optional<int> height = wholeNumber(text.substr(by + 1));
  if (!width || !height || *width % kVideoWidth != 0) return std::nullopt;
  // "1920x1440" gives scale 3 and passes, as 3 x 480 is 1440; "1920x1080" is refused. A width of 0
  // passes the remainder test and is stopped by scale < 1.
  const int scale = *width / kVideoWidth;
  if (scale < 1 || scale > kLargestVideoScale || *height != scale * kVideoHeight)
    return std::nullopt;
  return VideoSize{*width, *height};
}

}  // namespace vorpax
