#include "host/ffmpeg/video_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <utility>

#include "input_file.h"

namespace tl::host::ffmpeg {
namespace {

struct VideoState {
  std::unique_ptr<InputFile> file;
  AVCodecContext* codec = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  int stream = -1;
  AVRational timeBase{1, 1000};
  int64_t startPts = 0;  // the clip's start in the stream's time base
  int width = 0, height = 0;
  int64_t durationMs = 0;
  bool demuxerDone = false;
  bool ended = false;
  bool readError = false;
  uint64_t picturesDecoded = 0;

  ~VideoState() {
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
  }

  bool receive();
};

// Decodes until a picture is in `frame`; false at the end of the stream.
bool VideoState::receive() {
  while (!ended) {
    int received = avcodec_receive_frame(codec, frame);
    if (received == 0) return true;
    if (received == AVERROR_EOF || demuxerDone) {
      ended = true;
      break;
    }
    feedDecoder(file->format, codec, stream, packet, demuxerDone, readError);
  }
  return false;
}

// A decoded frame, held by reference until it is converted.
class LibavPicture final : public DecodedPicture {
 public:
  LibavPicture(AVFrame* frame, int64_t ptsMs) : frame_(frame), ptsMs_(ptsMs) {}
  ~LibavPicture() override { av_frame_free(&frame_); }
  int64_t ptsMs() const override { return ptsMs_; }

  bool toRgb(int width, int height, std::vector<uint32_t>& rgb) const override {
    rgb.assign(size_t(width) * size_t(height), 0);
    SwsContext* scaler = sws_getContext(frame_->width, frame_->height, AVPixelFormat(frame_->format), width, height,
                                        AV_PIX_FMT_0RGB32, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!scaler) return false;
    uint8_t* planes[1] = {reinterpret_cast<uint8_t*>(rgb.data())};
    int strides[1] = {width * 4};
    sws_scale(scaler, frame_->data, frame_->linesize, 0, frame_->height, planes, strides);
    sws_freeContext(scaler);
    return true;
  }

 private:
  AVFrame* frame_;
  const int64_t ptsMs_;
};

class LibavVideoDecoder final : public VideoDecoder {
 public:
  explicit LibavVideoDecoder(std::unique_ptr<VideoState> state) : state_(std::move(state)) {}
  int width() const override { return state_->width; }
  int height() const override { return state_->height; }
  int64_t durationMs() const override { return state_->durationMs; }
  bool failed() const override { return state_->readError || (state_->ended && state_->picturesDecoded == 0); }

  std::unique_ptr<DecodedPicture> next() override {
    VideoState& s = *state_;
    if (!s.receive()) return nullptr;
    ++s.picturesDecoded;
    int64_t pts = s.frame->best_effort_timestamp;
    int64_t ptsMs = pts == AV_NOPTS_VALUE ? 0 : av_rescale_q(pts - s.startPts, s.timeBase, AVRational{1, 1000});
    AVFrame* kept = av_frame_alloc();
    if (!kept) return nullptr;
    av_frame_move_ref(kept, s.frame);
    return std::make_unique<LibavPicture>(kept, ptsMs);
  }

 private:
  std::unique_ptr<VideoState> state_;
};

std::unique_ptr<VideoDecoder> openLibavVideo(const std::string& hostPath, std::string* why) {
  auto fail = [why](std::string text) {
    if (why) *why = std::move(text);
    return nullptr;
  };
  auto state = std::make_unique<VideoState>();
  std::string problem;
  state->file = openInputFile(hostPath, problem);
  if (!state->file) return fail(problem);
  AVFormatContext* format = state->file->format;

  // The first picture stream that is not a still (cover art is one picture, not a clip).
  const AVCodec* decoder = nullptr;
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    AVStream* candidate = format->streams[i];
    if (candidate->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) continue;
    if (candidate->disposition & AV_DISPOSITION_ATTACHED_PIC) continue;
    state->stream = int(i);
    decoder = avcodec_find_decoder(candidate->codecpar->codec_id);
    break;
  }
  if (state->stream < 0) return fail("the file has no picture stream");
  if (!decoder) return fail("no decoder for its pictures");
  for (unsigned i = 0; i < format->nb_streams; ++i)
    if (int(i) != state->stream) format->streams[i]->discard = AVDISCARD_ALL;
  AVStream* stream = format->streams[state->stream];
  state->codec = avcodec_alloc_context3(decoder);
  if (!state->codec) return fail("out of memory");
  state->codec->thread_count = 0;  // as many as the decoder can use
  int error = avcodec_parameters_to_context(state->codec, stream->codecpar);
  if (error >= 0) error = avcodec_open2(state->codec, decoder, nullptr);
  if (error < 0) return fail("the pictures cannot be decoded: " + errorText(error));
  if (state->codec->width < 1 || state->codec->height < 1) return fail("the pictures name no size");

  state->timeBase = stream->time_base;
  if (format->start_time != AV_NOPTS_VALUE)
    state->startPts = av_rescale_q(format->start_time, AV_TIME_BASE_Q, stream->time_base);
  AVRational aspect = av_guess_sample_aspect_ratio(format, stream, nullptr);
  state->height = state->codec->height;
  state->width = aspect.num > 0 && aspect.den > 0 ? int(av_rescale(state->codec->width, aspect.num, aspect.den))
                                                  : state->codec->width;
  if (format->duration > 0) state->durationMs = av_rescale(format->duration, 1000, AV_TIME_BASE);
  state->packet = av_packet_alloc();
  state->frame = av_frame_alloc();
  if (!state->packet || !state->frame) return fail("out of memory");
  return std::make_unique<LibavVideoDecoder>(std::move(state));
}

}  // namespace
}  // namespace tl::host::ffmpeg

extern "C" __attribute__((visibility("default"))) tl::host::ffmpeg::VideoDecoder* tonlark_ffmpeg_open_video(
    const std::string& hostPath, std::string* why) {
  return tl::host::ffmpeg::openLibavVideo(hostPath, why).release();
}
