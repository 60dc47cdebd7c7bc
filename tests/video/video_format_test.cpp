/*
 * Runs videoFormatOf and parseVideoSize over tables of inputs, where an empty optional means that
 * the input must be refused.
 */
#include "video/video_format.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vorpax {
namespace {

TEST(VideoFormat, IsNamedByTheFilesExtensionInAnyCase) {
  struct Case {
    std::string file;
    std::optional<VideoFormat> format;
  };
  // A bare ".webm" counts as WebM, although std::filesystem would call that a name without an
  // extension, so the lookup cannot simply rely on path::extension().
  const std::vector<Case> cases = {
      {"run.webm", VideoFormat::WebM},
      {"RUN.WEBM", VideoFormat::WebM},
      {"out/run.mp4", VideoFormat::Mp4},
      {"a.b/run.Mp4", VideoFormat::Mp4},
      {"run.mkv", VideoFormat::Matroska},
      {".webm", VideoFormat::WebM},
      {"run.avi", std::nullopt},
      {"run", std::nullopt},
      {"run.webm.txt", std::nullopt},
      {"clips.mp4/run", std::nullopt},  // the folder's extension is not the file's
      {"run.", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(videoFormatOf(c.file), c.format);
  }
}

TEST(VideoSize, IsAWholeMultipleOf640By480) {
  struct Case {
    std::string text;
    std::optional<VideoSize> size;
  };
  // Both sides must be the same multiple, from 1 to 6: 3840x2880 is six times 640x480, while
  // 960x720 is one and a half times. The eleven-digit width does not fit in 32 bits and must be
  // refused, not wrapped.
  const std::vector<Case> cases = {
      {"640x480", VideoSize{640, 480}},
      {"1280x960", VideoSize{1280, 960}},
      {"1920x1440", VideoSize{1920, 1440}},
      {"3840x2880", VideoSize{3840, 2880}},
      {"4480x3360", std::nullopt},  // seven times: larger than the largest
      {"1280x720", std::nullopt},   // not 4:3
      {"960x720", std::nullopt},    // 4:3, but not a whole multiple
      {"0x0", std::nullopt},
      {"640X480", std::nullopt},
      {"640x480x2", std::nullopt},
      {"+640x480", std::nullopt},
      {" 640x480", std::nullopt},
      {"640x", std::nullopt},
      {"x480", std::nullopt},
      {"99999999999x480", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parseVideoSize(c.text), c.size);
  }
}

}  // namespace
}  // namespace vorpax
