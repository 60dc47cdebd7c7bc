#include "video/video_file.h"

#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <algorithm>

#include "audio/square_wave.h"
#include "pc/frame_clock.h"

namespace vorpax {
namespace {

struct SoundCodec {
  const char* container;
  const char* encoder;
  int rate;
  std::int64_t bitRate;  // 0 for the lossless one
};

SoundCodec soundCodecOf(VideoFormat format) {
  switch (format) {
    case VideoFormat::WebM:
      return {"webm", "libopus", 48'000, 96'000};  // Opus has no 44.1 kHz
    case VideoFormat::Mp4:
      return {"mp4", "aac", kAudioSampleRate, 128'000};
    case VideoFormat::Matroska:
      break;
  }
  return {"matroska", "flac", kAudioSampleRate, 0};
}

constexpr int kFifoSamples = 8192;

}  // namespace

VideoFile::VideoFile(const std::string& path, const VideoSettings& settings,
                     const PictureEncoder& pictures)
    : path_(path) {
  silenceFfmpeg();
  if (pictures.failed()) {
    fail(pictures.cause(), 0);
    return;
  }
  const SoundCodec choice = soundCodecOf(settings.format);
  // The "file:" protocol whatever the name holds (a colon would name another).
  const std::string url = "file:" + path;
  int error = avformat_alloc_output_context2(&container_, nullptr, choice.container, url.c_str());
  if (error < 0) {
    fail(std::string("FFmpeg has no ") + choice.container + " muxer", error);
    return;
  }
  // Packets wait until both streams have reached their time: the file is
  // interleaved however far apart the two are handed over.
  container_->max_interleave_delta = 0;
  // The same run gives the same file, byte for byte: no random track numbers.
  container_->flags |= AVFMT_FLAG_BITEXACT;

  pictureStream_ = avformat_new_stream(container_, nullptr);
  if (!pictureStream_ || !pictures.copyParameters(pictureStream_->codecpar)) {
    fail("", AVERROR(ENOMEM));
    return;
  }
  pictureStream_->time_base = AVRational{1, kFramesPerSecond};
  pictureStream_->avg_frame_rate = AVRational{kFramesPerSecond, 1};

  const AVCodec* encoder = avcodec_find_encoder_by_name(choice.encoder);
  if (!encoder) {
    fail(std::string("FFmpeg has no ") + choice.encoder + " encoder", 0);
    return;
  }
  sound_ = avcodec_alloc_context3(encoder);
  soundFrame_ = av_frame_alloc();
  if (!sound_ || !soundFrame_) {
    fail("", AVERROR(ENOMEM));
    return;
  }
  sound_->sample_rate = choice.rate;
  sound_->sample_fmt = encoder->sample_fmts ? encoder->sample_fmts[0] : AV_SAMPLE_FMT_S16;
  av_channel_layout_default(&sound_->ch_layout, 1);
  sound_->bit_rate = choice.bitRate;
  sound_->time_base = AVRational{1, choice.rate};
  if (container_->oformat->flags & AVFMT_GLOBALHEADER) sound_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  AVDictionary* options = nullptr;
  // AAC's fast coder: the default one takes seconds for a game's sound, on
  // the run's own thread.
  if (settings.format == VideoFormat::Mp4) av_dict_set(&options, "aac_coder", "fast", 0);
  error = avcodec_open2(sound_, encoder, &options);
  av_dict_free(&options);
  if (error < 0) {
    fail(std::string("the ") + choice.encoder + " encoder did not start", error);
    return;
  }
  soundStream_ = avformat_new_stream(container_, nullptr);
  if (!soundStream_ || avcodec_parameters_from_context(soundStream_->codecpar, sound_) < 0) {
    fail("", AVERROR(ENOMEM));
    return;
  }
  soundStream_->time_base = sound_->time_base;
  // The encoder's first packet starts before the first sample (Opus's
  // pre-skip, AAC's priming). An MP4 says so in its edit list; a Matroska
  // track keeps it as its codec delay, counted from the packets' times, so
  // there the packets start that much later: else the muxer would shift the
  // picture stream too, and the frames would come after their sound.
  if (settings.format != VideoFormat::Mp4) soundDelay_ = sound_->initial_padding;

  AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
  error =
      swr_alloc_set_opts2(&resampler_, &sound_->ch_layout, sound_->sample_fmt, sound_->sample_rate,
                          &mono, AV_SAMPLE_FMT_S16, kAudioSampleRate, 0, nullptr);
  if (error >= 0) error = swr_init(resampler_);
  if (error < 0) {
    fail("the sound converter did not start", error);
    return;
  }
  waiting_ = av_audio_fifo_alloc(sound_->sample_fmt, 1, std::max(sound_->frame_size, kFifoSamples));
  if (!waiting_) {
    fail("", AVERROR(ENOMEM));
    return;
  }

  error = avio_open2(&container_->pb, url.c_str(), AVIO_FLAG_WRITE, nullptr, nullptr);
  if (error < 0) {
    fail("", error);
    return;
  }
  opened_ = true;
  // An MP4's index at its front, so that a player starts before it has the whole file.
  if (settings.format == VideoFormat::Mp4) av_dict_set(&options, "movflags", "+faststart", 0);
  error = avformat_write_header(container_, &options);
  av_dict_free(&options);
  if (error < 0) fail("", error);
}

VideoFile::~VideoFile() {
  av_audio_fifo_free(waiting_);
  swr_free(&resampler_);
  av_frame_free(&soundFrame_);
  avcodec_free_context(&sound_);
  if (container_) {
    if (container_->pb) avio_closep(&container_->pb);
    avformat_free_context(container_);
  }
}

bool VideoFile::fail(const std::string& what, int error) {
  if (failed_) return false;  // the first cause is the one told
  failed_ = true;
  cause_ = failureText(what, error);
  return false;
}

bool VideoFile::write(AVPacket* packet, AVStream* stream, int timeBase) {
  av_packet_rescale_ts(packet, AVRational{1, timeBase}, stream->time_base);
  packet->stream_index = stream->index;
  const int error = av_interleaved_write_frame(container_, packet);
  if (error < 0) return fail("", error);
  if (container_->pb->error < 0) return fail("", container_->pb->error);
  return true;
}

bool VideoFile::writePictures(std::vector<EncodedPacket> packets) {
  if (failed_ || finished_) return false;
  for (EncodedPacket& packet : packets)
    if (!write(packet.get(), pictureStream_, kFramesPerSecond)) return false;
  return true;
}

bool VideoFile::convert(const std::uint8_t** input, int count) {
  const int room = swr_get_out_samples(resampler_, count);
  if (room <= 0) return true;
  converted_.resize(static_cast<std::size_t>(room) *
                    static_cast<std::size_t>(av_get_bytes_per_sample(sound_->sample_fmt)));
  std::uint8_t* out[1] = {converted_.data()};
  const int made = swr_convert(resampler_, out, room, input, count);
  if (made < 0) return fail("the sound converter failed", made);
  if (av_audio_fifo_write(waiting_, reinterpret_cast<void**>(out), made) < made)
    return fail("", AVERROR(ENOMEM));
  return true;
}

bool VideoFile::addSamples(std::span<const std::int16_t> samples) {
  if (failed_ || finished_) return false;
  if (samples.empty()) return true;
  const auto* input = reinterpret_cast<const std::uint8_t*>(samples.data());
  return convert(&input, static_cast<int>(samples.size())) && encodeSamples(false);
}

// Encodes the whole encoder frames waiting, and when flushing the part of one
// left (which the encoder pads).
bool VideoFile::encodeSamples(bool flushing) {
  const int frameSize = sound_->frame_size > 0 ? sound_->frame_size : kFifoSamples;
  for (;;) {
    const int waiting = av_audio_fifo_size(waiting_);
    if (waiting == 0 || (waiting < frameSize && !flushing)) return true;
    av_frame_unref(soundFrame_);
    soundFrame_->nb_samples = std::min(frameSize, waiting);
    soundFrame_->format = sound_->sample_fmt;
    soundFrame_->sample_rate = sound_->sample_rate;
    int error = av_channel_layout_copy(&soundFrame_->ch_layout, &sound_->ch_layout);
    if (error >= 0) error = av_frame_get_buffer(soundFrame_, 0);
    if (error < 0) return fail("", error);
    av_audio_fifo_read(waiting_, reinterpret_cast<void**>(soundFrame_->data),
                       soundFrame_->nb_samples);
    soundFrame_->pts = soundDelay_ + samplesSent_;
    samplesSent_ += soundFrame_->nb_samples;
    error = avcodec_send_frame(sound_, soundFrame_);
    if (error < 0) return fail("the sound encoder failed", error);
    if (!receiveSound()) return false;
  }
}

bool VideoFile::receiveSound() {
  for (;;) {
    EncodedPacket packet(av_packet_alloc());
    if (!packet) return fail("", AVERROR(ENOMEM));
    const int error = avcodec_receive_packet(sound_, packet.get());
    if (error == AVERROR(EAGAIN) || error == AVERROR_EOF) return true;
    if (error < 0) return fail("the sound encoder failed", error);
    if (!write(packet.get(), soundStream_, sound_->sample_rate)) return false;
  }
}

bool VideoFile::finish() {
  if (failed_ || finished_) return false;
  // What the resampler still holds, the last samples, the encoder's last packets.
  if (!convert(nullptr, 0) || !encodeSamples(true)) return false;
  if (const int error = avcodec_send_frame(sound_, nullptr); error < 0)
    return fail("the sound encoder failed", error);
  if (!receiveSound()) return false;
  int error = av_write_trailer(container_);
  if (error < 0) return fail("", error);
  if (container_->pb->error < 0) return fail("", container_->pb->error);
  error = avio_closep(&container_->pb);
  if (error < 0) return fail("", error);
  finished_ = true;
  return true;
}

void VideoFile::discard() {
  finished_ = true;
  if (container_ && container_->pb) avio_closep(&container_->pb);
  struct stat status {};
  if (opened_ && ::stat(path_.c_str(), &status) == 0 && S_ISREG(status.st_mode))
    ::unlink(path_.c_str());
  opened_ = false;
}

}  // namespace vorpax
