/*
 * Opens a file's first non-still picture stream and hands out its decoded pictures one at a time,
 * each timed in milliseconds from the clip's start. openLibavVideo opens the stream through
 * openDecodedStream, checks sizes against the bounds and fills a VideoState with time base, start,
 * shown size, picture spacing and duration. LibavVideoDecoder then pulls frames through
 * DecodedStream::receive. Each LibavPicture keeps its frame and a share of the one SharedScaler,
 * so it can be converted to RGB later on any thread.
 */
#include "host/ffmpeg/video_decoder.h"

#include <algorithm>
#include <climits>
#include <mutex>
#include <utility>

#include "decoded_stream.h"
#include "ffmpeg_module.h"
#include "runtime/media_limits.h"

namespace tl::host::ffmpeg {
namespace {

// The scaler that the pictures of one decoder share: made for the first picture and again only
// when the picture's size or format, or the size asked for, changes. Any thread may convert.
class SharedScaler {
 public:
  // `stride` counts pixels and must be at least `width`. The upper bound keeps stride * 4 within
  // an int for the byte stride. True only when all `height` rows were written.
  bool convert(const AVFrame& frame, int width, int height, uint32_t* pixels, ptrdiff_t stride) {
    if (stride < width || stride > INT_MAX / 4) return false;
    std::lock_guard lock(mutex_);
    // The cached call reuses the context when nothing changed, else frees it and makes a new one.
    // On failure `scaler_` becomes null, and the next call starts afresh.
    scaler_.reset(sws_getCachedContext(scaler_.release(), frame.width, frame.height, AVPixelFormat(frame.format),
                                       width, height, AV_PIX_FMT_RGB32, SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!scaler_) return false;
    uint8_t* planes[4] = {reinterpret_cast<uint8_t*>(pixels), nullptr, nullptr, nullptr};
    int strides[4] = {int(stride * 4), 0, 0, 0};
    return sws_scale(scaler_.get(), frame.data, frame.linesize, 0, frame.height, planes, strides) == height;
  }

 private:
  std::mutex mutex_;
  ScalerPtr scaler_;
};

struct VideoState {
  std::unique_ptr<DecodedStream> decoded;
  AVRational timeBase{1, 1000};
  int64_t startPts = 0;  // the clip's start in the stream's time base
  int width = 0, height = 0;
  int64_t durationMs = 0;
  // A raw stream's pictures carry no time: each follows the one before at the stream's rate.
  int64_t pictureMs = 40;
  int64_t nextPtsMs = 0;
  uint64_t picturesDecoded = 0;
  bool beyondBounds = false;  // a picture came larger than the bounds: the stream ends failed
  // Pictures hold this too, so they can still be converted after the decoder is gone.
  std::shared_ptr<SharedScaler> scaler = std::make_shared<SharedScaler>();
};

// A decoded frame, held by reference until it is converted.
class LibavPicture final : public DecodedPicture {
 public:
  LibavPicture(FramePtr frame, int64_t ptsMs, std::shared_ptr<SharedScaler> scaler)
      : frame_(std::move(frame)), ptsMs_(ptsMs), scaler_(std::move(scaler)) {}
  int64_t ptsMs() const override { return ptsMs_; }

  bool toRgb(int width, int height, uint32_t* pixels, ptrdiff_t stride) const override {
    return scaler_->convert(*frame_, width, height, pixels, stride);
  }

  size_t bytes() const override {
    size_t held = 0;
    for (const AVBufferRef* buffer : frame_->buf)
      if (buffer) held += buffer->size;
    return held;
  }

 private:
  FramePtr frame_;
  const int64_t ptsMs_;
  const std::shared_ptr<SharedScaler> scaler_;
};

class LibavVideoDecoder final : public VideoDecoder {
 public:
  explicit LibavVideoDecoder(std::unique_ptr<VideoState> state) : state_(std::move(state)) {}
  int width() const override { return state_->width; }
  int height() const override { return state_->height; }
  int64_t durationMs() const override { return state_->durationMs; }
  // A read error, a picture beyond the bounds, or a stream that ended before giving any picture.
  bool failed() const override {
    const DecodedStream& decoded = *state_->decoded;
    return decoded.readError || state_->beyondBounds || (decoded.ended && state_->picturesDecoded == 0);
  }

  std::unique_ptr<DecodedPicture> next() override {
    VideoState& s = *state_;
    // Once a picture was too large, no more decoding happens.
    if (s.beyondBounds || !s.decoded->receive()) return nullptr;
    AVFrame* frame = s.decoded->frame.get();
    // The size may change mid-stream, so each frame is checked, not only the opened size.
    if (!runtime::pictureWithinBounds(frame->width, frame->height)) {
      s.beyondBounds = true;
      av_frame_unref(frame);
      return nullptr;
    }
    ++s.picturesDecoded;
    int64_t pts = frame->best_effort_timestamp;
    // With time base 1/90000, start 90000 and pts 180000: 90000 ticks, which is 1000 ms. Without a
    // pts, the last picture's time plus pictureMs is used.
    int64_t ptsMs =
        pts == AV_NOPTS_VALUE ? s.nextPtsMs : av_rescale_q(pts - s.startPts, s.timeBase, AVRational{1, 1000});
    s.nextPtsMs = ptsMs + s.pictureMs;
    FramePtr kept(av_frame_alloc());
    if (!kept) return nullptr;
    // Moving the reference empties the decoder's frame for the next receive, without copying
    // pixels.
    av_frame_move_ref(kept.get(), frame);
    return std::make_unique<LibavPicture>(std::move(kept), ptsMs, s.scaler);
  }

  bool seek(int64_t ms) override {
    VideoState& s = *state_;
    // With 2000 ms, time base 1/90000 and start 90000, the target is 270000. Pictures from the key
    // frame onward keep their own times.
    if (!s.decoded->seek(av_rescale_q(ms, AVRational{1, 1000}, s.timeBase) + s.startPts)) return false;
    // A picture without a time after the seek is counted from the place sought.
    s.nextPtsMs = ms;
    return true;
  }

  bool canSeek() const override {
    const AVIOContext* io = state_->decoded->file->format->pb;
    // Seeking depends only on whether the I/O context can seek.
    return io && (io->seekable & AVIO_SEEKABLE_NORMAL);
  }

 private:
  std::unique_ptr<VideoState> state_;
};

// The first picture stream that is not a still (cover art is one picture, not a clip).
int pickPictures(AVFormatContext* format, const AVCodec*& decoder, std::string& why) {
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    const AVCodecParameters* parameters = format->streams[i]->codecpar;
    if (parameters->codec_type != AVMEDIA_TYPE_VIDEO) continue;
    // Cover art is skipped.
    if (format->streams[i]->disposition & AV_DISPOSITION_ATTACHED_PIC) continue;
    decoder = avcodec_find_decoder(parameters->codec_id);
    if (decoder) return int(i);
    // The first moving-picture stream decides: a missing decoder fails rather than trying later
    // streams.
    why = "no decoder for its pictures";
    return -1;
  }
  why = "the file has no picture stream";
  return -1;
}

}  // namespace

std::unique_ptr<VideoDecoder> openLibavVideo(const std::string& hostPath, std::string* why) {
  // `why` may be null. The bare nullptr converts to the returned unique_ptr.
  auto fail = [why](std::string text) {
    if (why) *why = std::move(text);
    return nullptr;
  };
  auto state = std::make_unique<VideoState>();
  std::string problem;
  state->decoded = openDecodedStream(hostPath, pickPictures, "pictures", problem);
  if (!state->decoded) return fail(problem);
  const AVCodecContext& codec = *state->decoded->codec;
  if (codec.width < 1 || codec.height < 1) return fail("the pictures name no size");
  if (!runtime::pictureWithinBounds(codec.width, codec.height)) return fail("the pictures are larger than the bounds");

  AVFormatContext* format = state->decoded->file->format.get();
  AVStream* stream = format->streams[state->decoded->stream];
  state->timeBase = stream->time_base;
  // start_time is in AV_TIME_BASE units, rescaled into the stream's ticks.
  if (format->start_time != AV_NOPTS_VALUE)
    state->startPts = av_rescale_q(format->start_time, AV_TIME_BASE_Q, stream->time_base);
  AVRational rate = av_guess_frame_rate(format, stream, nullptr);
  // At 30000/1001 fps this gives 33 ms. The floor of 1 keeps rates above 1000 fps from giving 0.
  if (rate.num > 0 && rate.den > 0) state->pictureMs = std::max<int64_t>(av_rescale(1000, rate.den, rate.num), 1);
  AVRational aspect = av_guess_sample_aspect_ratio(format, stream, nullptr);
  state->height = codec.height;
  // A sample aspect ratio widens the coded width: 720 at 16:15 shows as 768, which is checked
  // against the bounds again.
  const int64_t shownWidth = aspect.num > 0 && aspect.den > 0 ? av_rescale(codec.width, aspect.num, aspect.den) : codec.width;
  if (!runtime::pictureWithinBounds(shownWidth, state->height)) return fail("the pictures are larger than the bounds");
  state->width = int(shownWidth);
  // Without a positive duration, durationMs stays 0.
  if (format->duration > 0) state->durationMs = av_rescale(format->duration, 1000, AV_TIME_BASE);
  return std::make_unique<LibavVideoDecoder>(std::move(state));
}

}  // namespace tl::host::ffmpeg
