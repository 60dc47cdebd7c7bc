#include "video/picture_encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
}

#include "pc/frame_clock.h"
#include "video/yuv_picture.h"

namespace vorpax {
namespace {

struct PictureCodec {
  const char* name;
  AVPixelFormat pixels;
};

PictureCodec codecOf(VideoFormat format) {
  switch (format) {
    case VideoFormat::WebM:
      return {"libvpx-vp9", AV_PIX_FMT_YUV420P};
    case VideoFormat::Mp4:
      return {"libx264", AV_PIX_FMT_YUV420P};
    case VideoFormat::Matroska:
      break;
  }
  // The pictures' own pixels: 0x00RRGGBB, little-endian B, G, R and a byte unused.
  return {"ffv1", AV_PIX_FMT_BGR0};
}

// Each encoder has one thread: the runs of frames are what is encoded side by
// side, which keeps every encoder's output the same from run to run.
AVDictionary* optionsOf(VideoFormat format, AVCodecContext* codec) {
  AVDictionary* options = nullptr;
  switch (format) {
    case VideoFormat::WebM:
      // Realtime at its fastest, tuned for screen content, at a constant quality.
      av_dict_set(&options, "deadline", "realtime", 0);
      av_dict_set(&options, "cpu-used", "8", 0);
      av_dict_set(&options, "lag-in-frames", "0", 0);
      av_dict_set(&options, "tune-content", "1", 0);
      av_dict_set(&options, "crf", "30", 0);
      codec->bit_rate = 0;
      break;
    case VideoFormat::Mp4:
      // The fastest preset (text stays sharp without its deblocking), and no
      // B-frames: packets come in the order of their frames.
      av_dict_set(&options, "preset", "ultrafast", 0);
      av_dict_set(&options, "crf", "23", 0);
      codec->max_b_frames = 0;
      break;
    case VideoFormat::Matroska:
      av_dict_set(&options, "level", "3", 0);
      av_dict_set(&options, "slices", "4", 0);
      av_dict_set(&options, "slicecrc", "1", 0);
      break;
  }
  return options;
}

}  // namespace

PictureEncoder::PictureEncoder(const VideoSettings& settings) {
  silenceFfmpeg();
  const PictureCodec choice = codecOf(settings.format);
  const AVCodec* encoder = avcodec_find_encoder_by_name(choice.name);
  if (!encoder) {
    fail(std::string("FFmpeg has no ") + choice.name + " encoder", 0);
    return;
  }
  codec_ = avcodec_alloc_context3(encoder);
  frame_ = av_frame_alloc();
  if (!codec_ || !frame_) {
    fail("", AVERROR(ENOMEM));
    return;
  }
  codec_->width = settings.size.width;
  codec_->height = settings.size.height;
  codec_->pix_fmt = choice.pixels;
  codec_->time_base = AVRational{1, kFramesPerSecond};
  codec_->framerate = AVRational{kFramesPerSecond, 1};
  codec_->gop_size = kFramesBetweenKeyframes;
  codec_->thread_count = 1;
  // The containers keep the codec's header apart from the frames.
  codec_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (choice.pixels == AV_PIX_FMT_YUV420P) {
    codec_->color_range = AVCOL_RANGE_MPEG;
    codec_->colorspace = AVCOL_SPC_BT709;
    codec_->color_primaries = AVCOL_PRI_BT709;
    codec_->color_trc = AVCOL_TRC_BT709;
  }
  AVDictionary* options = optionsOf(settings.format, codec_);
  const int error = avcodec_open2(codec_, encoder, &options);
  av_dict_free(&options);
  if (error < 0) {
    fail(std::string("the ") + choice.name + " encoder did not start", error);
    return;
  }
  frame_->format = codec_->pix_fmt;
  frame_->width = codec_->width;
  frame_->height = codec_->height;
  if (const int e = av_frame_get_buffer(frame_, 0); e < 0) {
    fail("", e);
    return;
  }
}

PictureEncoder::~PictureEncoder() {
  av_frame_free(&frame_);
  avcodec_free_context(&codec_);
}

bool PictureEncoder::copyParameters(AVCodecParameters* parameters) const {
  return !failed_ && avcodec_parameters_from_context(parameters, codec_) >= 0;
}

std::vector<std::uint8_t> PictureEncoder::header() const {
  if (failed_ || !codec_->extradata) return {};
  return {codec_->extradata, codec_->extradata + codec_->extradata_size};
}

bool PictureEncoder::fail(const std::string& what, int error) {
  if (failed_) return false;  // the first cause is the one told
  failed_ = true;
  cause_ = failureText(what, error);
  return false;
}

bool PictureEncoder::add(const Picture& picture, std::span<const PixelRect> changed,
                         std::int64_t number) {
  if (failed_) return false;
  if (picture.width != frame_->width || picture.height != frame_->height)
    return fail("a picture of another size", 0);
  if (!changed.empty()) {
    // The encoder may still hold the frame's pixels: they are then copied
    // first, and the parts that did not change stay as they were.
    if (const int error = av_frame_make_writable(frame_); error < 0) return fail("", error);
    if (codec_->pix_fmt == AV_PIX_FMT_BGR0) {
      const auto* pixels = reinterpret_cast<const std::uint8_t*>(picture.pixels.data());
      const int stride = picture.width * static_cast<int>(sizeof(Pixel));
      av_image_copy_plane(frame_->data[0], frame_->linesize[0], pixels, stride, stride,
                          picture.height);
    } else {
      const YuvPlanes planes{frame_->data[0],     frame_->data[1],     frame_->data[2],
                             frame_->linesize[0], frame_->linesize[1], frame_->linesize[2]};
      for (const PixelRect& rect : changed)
        convertToYuv(picture, rect, planes);
    }
  }
  frame_->pts = number;
  if (const int error = avcodec_send_frame(codec_, frame_); error < 0)
    return fail("the picture encoder failed", error);
  return receivePackets();
}

bool PictureEncoder::finish() {
  if (failed_) return false;
  if (const int error = avcodec_send_frame(codec_, nullptr); error < 0)
    return fail("the picture encoder failed", error);
  return receivePackets();
}

bool PictureEncoder::receivePackets() {
  for (;;) {
    EncodedPacket packet(av_packet_alloc());
    if (!packet) return fail("", AVERROR(ENOMEM));
    const int error = avcodec_receive_packet(codec_, packet.get());
    if (error == AVERROR(EAGAIN) || error == AVERROR_EOF) return true;
    if (error < 0) return fail("the picture encoder failed", error);
    packets_.push_back(std::move(packet));
  }
}

std::vector<EncodedPacket> PictureEncoder::takePackets() {
  std::vector<EncodedPacket> taken;
  taken.swap(packets_);
  return taken;
}

}  // namespace vorpax
