#pragma once
// What a video export is written as: the container and codecs its file name
// asks for, and its picture's size.

#include <optional>
#include <string_view>

namespace vorpax {

enum class VideoFormat {
  WebM,      // .webm: VP9 and Opus, for browsers
  Mp4,       // .mp4: H.264 and AAC, for most players
  Matroska,  // .mkv: FFV1 and FLAC, lossless (every pixel and sample exact)
};

// The format named by the file's extension (any case); nothing for another.
std::optional<VideoFormat> videoFormatOf(std::string_view file);

// The picture: the window renderer's 640 x 480 for the text area, or a whole
// multiple of it.
inline constexpr int kVideoWidth = 640;
inline constexpr int kVideoHeight = 480;
inline constexpr int kLargestVideoScale = 6;  // 3840 x 2880

struct VideoSize {
  int width = kVideoWidth;
  int height = kVideoHeight;
  friend bool operator==(const VideoSize&, const VideoSize&) = default;
};

// What a video is written as.
struct VideoSettings {
  VideoFormat format = VideoFormat::WebM;
  VideoSize size;
};

// "WxH" for n x 640 by n x 480, n from 1 to kLargestVideoScale; nothing for
// any other text.
std::optional<VideoSize> parseVideoSize(std::string_view text);

}  // namespace vorpax
