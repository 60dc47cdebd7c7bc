#pragma once
// One run of frames through a picture encoder of FFmpeg's (libavcodec): VP9
// (libvpx, realtime) for .webm, H.264 (libx264) for .mp4, FFV1 in RGB for
// .mkv. The window renderer's pictures are converted to the encoder's pixels
// (limited-range BT.709 4:2:0, only where they changed; FFV1 takes them as
// they are), each frame stamped with its number at 60 a second. Every encoder
// of one video is set alike, so that runs of frames encoded apart, each from
// a keyframe on, follow one another in one stream, and each gives its packets
// in the order of their frames (no frame is held back to be shown later).

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "picture/picture.h"
#include "video/ffmpeg_common.h"
#include "video/video_format.h"

struct AVCodecContext;
struct AVCodecParameters;
struct AVFrame;

namespace vorpax {

// A keyframe at least this often: each run of frames encoded apart starts with one.
inline constexpr int kFramesBetweenKeyframes = 300;  // 5 s

class PictureEncoder {
 public:
  // A failure is told by failed() and cause().
  explicit PictureEncoder(const VideoSettings& settings);
  ~PictureEncoder();
  PictureEncoder(const PictureEncoder&) = delete;
  PictureEncoder& operator=(const PictureEncoder&) = delete;

  // The stream's parameters, for the container's header.
  bool copyParameters(AVCodecParameters* parameters) const;
  // The codec's own header bytes (H.264's parameter sets, FFV1's), which all
  // the encoders of one video share.
  std::vector<std::uint8_t> header() const;

  // Frame `number`: the picture, of which only `changed` differs from the
  // frame before (the whole picture for the first frame).
  bool add(const Picture& picture, std::span<const PixelRect> changed, std::int64_t number);
  // No more frames: the packets still held.
  bool finish();
  // The packets made so far, in order.
  std::vector<EncodedPacket> takePackets();

  bool failed() const { return failed_; }
  const std::string& cause() const { return cause_; }

 private:
  bool fail(const std::string& what, int error);
  bool receivePackets();

  AVCodecContext* codec_ = nullptr;
  AVFrame* frame_ = nullptr;
  std::vector<EncodedPacket> packets_;
  bool failed_ = false;
  std::string cause_;
};

}  // namespace vorpax
