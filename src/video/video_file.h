#pragma once
// A video file (libavformat): its container, its picture stream, whose
// packets come encoded, and its sound stream, encoded here as the samples
// come (Opus at 48 kHz in a .webm, AAC in a .mp4, FLAC in a .mkv). Packets go
// out interleaved by time as soon as both streams have reached it, so the
// file is written as the run goes.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "video/ffmpeg_common.h"
#include "video/picture_encoder.h"

struct AVAudioFifo;
struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVStream;
struct SwrContext;

namespace vorpax {

class VideoFile {
 public:
  // Creates (or empties) the file at `path` and writes the container's header,
  // the picture stream's parameters taken from `pictures` (an encoder set as
  // all of the video's are). A failure is told by failed() and cause().
  VideoFile(const std::string& path, const VideoSettings& settings, const PictureEncoder& pictures);
  ~VideoFile();
  VideoFile(const VideoFile&) = delete;
  VideoFile& operator=(const VideoFile&) = delete;

  // The picture stream's next packets, stamped in frames of 1/60 s.
  bool writePictures(std::vector<EncodedPacket> packets);
  // The next samples: 44 100 a second, mono.
  bool addSamples(std::span<const std::int16_t> samples);
  // Flushes the sound encoder, writes the container's trailer and closes the file.
  bool finish();
  // Closes the file and removes it, if this made it and it is a regular file
  // (a device such as /dev/full stays): what a failure leaves is not kept.
  void discard();

  bool failed() const { return failed_; }
  const std::string& cause() const { return cause_; }

 private:
  bool fail(const std::string& what, int error);
  bool write(AVPacket* packet, AVStream* stream, int timeBase);
  bool encodeSamples(bool flushing);
  bool receiveSound();
  bool convert(const std::uint8_t** input, int count);

  std::string path_;
  AVFormatContext* container_ = nullptr;
  AVStream* pictureStream_ = nullptr;
  AVStream* soundStream_ = nullptr;
  AVCodecContext* sound_ = nullptr;
  SwrContext* resampler_ = nullptr;  // 44 100 Hz 16-bit samples to the encoder's
  AVAudioFifo* waiting_ = nullptr;   // converted samples short of a whole encoder frame
  AVFrame* soundFrame_ = nullptr;
  std::vector<std::uint8_t> converted_;
  std::int64_t samplesSent_ = 0;  // at the encoder's rate
  std::int64_t soundDelay_ = 0;   // added to the sound's times
  bool opened_ = false;           // the file was created (or emptied) by this
  bool finished_ = false;
  bool failed_ = false;
  std::string cause_;
};

}  // namespace vorpax
