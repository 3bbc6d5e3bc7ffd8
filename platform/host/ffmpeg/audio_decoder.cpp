#include "host/ffmpeg/audio_decoder.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "decoded_stream.h"
#include "ffmpeg_module.h"
#include "libav_tags.h"
#include "runtime/media_limits.h"

namespace tl::host::ffmpeg {
namespace {

constexpr int64_t kSeekPrerollMs = 100;

// A channel layout and the channel map it may own.
struct OwnedLayout {
  AVChannelLayout value{};

  OwnedLayout() = default;
  OwnedLayout(const OwnedLayout&) = delete;
  OwnedLayout& operator=(const OwnedLayout&) = delete;
  ~OwnedLayout() { av_channel_layout_uninit(&value); }
};

struct DecoderState {
  std::unique_ptr<DecodedStream> decoded;
  ResamplerPtr resampler;
  int outputRateHz = 0;
  // The resampler's input, to notice a stream that changes its format midway.
  int inputRateHz = 0;
  int inputFormat = -1;
  OwnedLayout inputLayout;

  std::vector<float> pending;  // converted frames not yet read
  size_t pendingRead = 0;      // samples of `pending` already read
  uint64_t framesDecoded = 0;
  uint64_t announcedFrames = 0;
  bool beyondBounds = false;  // a frame declared a rate or channels beyond the bounds: the stream ends failed
  // After a seek: the output frame the read goes on from; the frames decoded before it (from the
  // key frame the seek landed on) are dropped.
  std::optional<uint64_t> seekTarget;

  bool configureResampler(const AVFrame& input, std::string& why);
  // Returns the frames appended to `pending`.
  size_t convert(const AVFrame* input);
  void dropBeforeSeekTarget(const AVFrame& input, size_t converted);
  bool seek(uint64_t frame);
  bool decodeMore();
};

bool DecoderState::configureResampler(const AVFrame& input, std::string& why) {
  if (!runtime::rateWithinBounds(input.sample_rate) || input.ch_layout.nb_channels > runtime::kMaxDeclaredChannels) {
    why = "the sound declares a rate or channels beyond the bounds";
    beyondBounds = true;
    return false;
  }
  OwnedLayout layout;
  if (input.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || input.ch_layout.nb_channels < 1) {
    av_channel_layout_default(&layout.value, std::max(input.ch_layout.nb_channels, 1));
  } else {
    av_channel_layout_copy(&layout.value, &input.ch_layout);
  }
  if (resampler && input.sample_rate == inputRateHz && input.format == inputFormat &&
      av_channel_layout_compare(&layout.value, &inputLayout.value) == 0) {
    return true;
  }
  // The rest of the old configuration's frames first.
  if (resampler) convert(nullptr);
  resampler.reset();
  SwrContext* made = nullptr;
  AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
  int error = swr_alloc_set_opts2(&made, &stereo, AV_SAMPLE_FMT_FLT, outputRateHz, &layout.value,
                                  AVSampleFormat(input.format), input.sample_rate, 0, nullptr);
  resampler.reset(made);
  if (error >= 0) error = swr_init(resampler.get());
  std::swap(inputLayout.value, layout.value);  // the old layout goes with `layout`
  inputRateHz = input.sample_rate;
  inputFormat = input.format;
  if (error < 0) {
    why = "the sound's format cannot be converted: " + errorText(error);
    resampler.reset();
    return false;
  }
  return true;
}

// Appends `input` (null: what the resampler still holds) to the pending frames.
size_t DecoderState::convert(const AVFrame* input) {
  int inputFrames = input ? input->nb_samples : 0;
  int room = swr_get_out_samples(resampler.get(), inputFrames);
  if (room <= 0) return 0;
  if (pendingRead == pending.size()) {
    pending.clear();
    pendingRead = 0;
  }
  size_t before = pending.size();
  pending.resize(before + size_t(room) * 2);
  uint8_t* out = reinterpret_cast<uint8_t*>(pending.data() + before);
  int got = swr_convert(resampler.get(), &out, room,
                        input ? const_cast<const uint8_t**>(input->extended_data) : nullptr, inputFrames);
  pending.resize(before + size_t(std::max(got, 0)) * 2);
  return size_t(std::max(got, 0));
}

void DecoderState::dropBeforeSeekTarget(const AVFrame& input, size_t converted) {
  const int64_t pts = input.best_effort_timestamp;
  if (pts == AV_NOPTS_VALUE) {  // nowhere to tell the position from: play on from the key frame
    seekTarget.reset();
    return;
  }
  const AVStream& stream = *decoded->file->format->streams[decoded->stream];
  const int64_t start = stream.start_time == AV_NOPTS_VALUE ? 0 : stream.start_time;
  const int64_t at = av_rescale_q(pts - start, stream.time_base, AVRational{1, outputRateHz});
  const uint64_t behind = at >= 0 && uint64_t(at) < *seekTarget ? *seekTarget - uint64_t(at) : 0;
  const size_t drop = size_t(std::min<uint64_t>(behind, converted));
  const auto first = pending.end() - std::ptrdiff_t(converted * 2);
  pending.erase(first, first + std::ptrdiff_t(drop * 2));
  if (behind <= converted) seekTarget.reset();
}

bool DecoderState::seek(uint64_t frame) {
  const AVStream& stream = *decoded->file->format->streams[decoded->stream];
  const int64_t start = stream.start_time == AV_NOPTS_VALUE ? 0 : stream.start_time;
  // Decoding starts a little before the target and its frames up to it are dropped: a decoder
  // fresh from a flush needs frames before it to sound right (AAC's overlap, Opus's pre-roll).
  const int64_t target = av_rescale_q(int64_t(frame), AVRational{1, outputRateHz}, stream.time_base);
  const int64_t preroll = av_rescale_q(kSeekPrerollMs, AVRational{1, 1000}, stream.time_base);
  if (!decoded->seek(start + target - preroll)) return false;
  // The resampler's history belongs to the old place.
  resampler.reset();
  pending.clear();
  pendingRead = 0;
  seekTarget = frame;
  return true;
}

// Decodes until some frames are pending or the stream has ended; false at the end.
bool DecoderState::decodeMore() {
  while (pendingRead == pending.size()) {
    if (decoded->ended || beyondBounds) return false;
    if (!decoded->receive()) {
      if (resampler) convert(nullptr);
      continue;
    }
    AVFrame* frame = decoded->frame.get();
    std::string why;
    if (configureResampler(*frame, why)) {
      framesDecoded += uint64_t(frame->nb_samples);
      const size_t converted = convert(frame);
      if (seekTarget) dropBeforeSeekTarget(*frame, converted);
    }
    av_frame_unref(frame);
  }
  return true;
}

class LibavDecoder final : public AudioDecoder {
 public:
  explicit LibavDecoder(std::unique_ptr<DecoderState> state) : state_(std::move(state)) {}
  size_t read(float* stereo, size_t frames) override;
  bool finished() override { return !state_->decodeMore(); }
  bool failed() const override;
  uint64_t lengthFrames() const override;
  uint32_t rateHz() const override { return uint32_t(state_->outputRateHz); }
  std::string containerName() const override;
  runtime::MediaTags tags() const override { return tagsOf(*state_->decoded->file->format, state_->decoded->stream); }
  bool seek(uint64_t frame) override { return state_->seek(frame); }
  bool canSeek() const override;

 private:
  std::unique_ptr<DecoderState> state_;
};

// The stream FFmpeg thinks best of the sound streams.
int pickSound(AVFormatContext* format, const AVCodec*& decoder, std::string& why) {
  int stream = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
  if (stream < 0)
    why = stream == AVERROR_DECODER_NOT_FOUND ? "no decoder for its sound" : "the file has no sound stream";
  return stream;
}

size_t LibavDecoder::read(float* stereo, size_t frames) {
  DecoderState& s = *state_;
  size_t done = 0;
  while (done < frames && s.decodeMore()) {
    size_t count = std::min(frames - done, (s.pending.size() - s.pendingRead) / 2);
    std::memcpy(stereo + done * 2, s.pending.data() + s.pendingRead, count * 2 * sizeof(float));
    s.pendingRead += count * 2;
    done += count;
  }
  return done;
}

bool LibavDecoder::failed() const {
  const DecodedStream& decoded = *state_->decoded;
  return decoded.readError || state_->beyondBounds || (decoded.ended && state_->framesDecoded == 0);
}

uint64_t LibavDecoder::lengthFrames() const { return state_->announcedFrames; }

bool LibavDecoder::canSeek() const {
  const AVIOContext* io = state_->decoded->file->format->pb;
  return io && (io->seekable & AVIO_SEEKABLE_NORMAL);
}

std::string LibavDecoder::containerName() const { return state_->decoded->file->containerName(); }

}  // namespace

runtime::MediaTags readLibavTags(const std::string& hostPath) {
  std::string why;
  std::unique_ptr<InputFile> input = openInputFile(hostPath, why);
  if (!input) return {};
  const AVCodec* decoder = nullptr;
  return tagsOf(*input->format, av_find_best_stream(input->format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0));
}

std::unique_ptr<AudioDecoder> openLibavAudio(const std::string& hostPath, int outputRateHz, std::string* why) {
  auto fail = [why](std::string text) {
    if (why) *why = std::move(text);
    return nullptr;
  };
  auto state = std::make_unique<DecoderState>();
  state->outputRateHz = outputRateHz;
  std::string problem;
  state->decoded = openDecodedStream(hostPath, pickSound, "sound", problem);
  if (!state->decoded) return fail(problem);
  const AVCodecContext& codec = *state->decoded->codec;
  if (codec.sample_rate < 1) return fail("the sound names no sample rate");
  if (!runtime::rateWithinBounds(codec.sample_rate) || !runtime::channelsWithinBounds(codec.ch_layout.nb_channels))
    return fail("the sound declares a rate or channels beyond the bounds");
  const AVFormatContext& format = *state->decoded->file->format;
  if (format.duration > 0) state->announcedFrames = uint64_t(av_rescale(format.duration, outputRateHz, AV_TIME_BASE));
  return std::make_unique<LibavDecoder>(std::move(state));
}

}  // namespace tl::host::ffmpeg
