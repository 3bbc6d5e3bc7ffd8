#include "host/ffmpeg/audio_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "input_file.h"

namespace tl::host::ffmpeg {

struct DecoderState {
  std::unique_ptr<InputFile> file;
  AVCodecContext* codec = nullptr;
  SwrContext* resampler = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  int stream = -1;
  int outputRateHz = 0;
  // The resampler's input, to notice a stream that changes its format midway.
  int inputRateHz = 0;
  int inputFormat = -1;
  AVChannelLayout inputLayout{};

  std::vector<float> pending;  // converted frames not yet read
  size_t pendingRead = 0;      // samples of `pending` already read
  bool demuxerDone = false;
  bool ended = false;
  bool readError = false;
  uint64_t framesDecoded = 0;
  uint64_t announcedFrames = 0;

  ~DecoderState() {
    swr_free(&resampler);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    av_channel_layout_uninit(&inputLayout);
  }

  bool configureResampler(const AVFrame& input, std::string& why);
  void convert(const AVFrame* input);
  bool decodeMore();
};

bool DecoderState::configureResampler(const AVFrame& input, std::string& why) {
  AVChannelLayout layout{};
  if (input.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || input.ch_layout.nb_channels < 1) {
    av_channel_layout_default(&layout, std::max(input.ch_layout.nb_channels, 1));
  } else {
    av_channel_layout_copy(&layout, &input.ch_layout);
  }
  if (resampler && input.sample_rate == inputRateHz && input.format == inputFormat &&
      av_channel_layout_compare(&layout, &inputLayout) == 0) {
    av_channel_layout_uninit(&layout);
    return true;
  }
  // The rest of the old configuration's frames first.
  if (resampler) convert(nullptr);
  swr_free(&resampler);
  AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
  int error = swr_alloc_set_opts2(&resampler, &stereo, AV_SAMPLE_FMT_FLT, outputRateHz, &layout,
                                  AVSampleFormat(input.format), input.sample_rate, 0, nullptr);
  if (error >= 0) error = swr_init(resampler);
  av_channel_layout_uninit(&inputLayout);
  inputLayout = layout;
  inputRateHz = input.sample_rate;
  inputFormat = input.format;
  if (error < 0) {
    why = "the sound's format cannot be converted: " + errorText(error);
    swr_free(&resampler);
    return false;
  }
  return true;
}

// Appends `input` (null: what the resampler still holds) to the pending frames.
void DecoderState::convert(const AVFrame* input) {
  int inputFrames = input ? input->nb_samples : 0;
  int room = swr_get_out_samples(resampler, inputFrames);
  if (room <= 0) return;
  if (pendingRead == pending.size()) {
    pending.clear();
    pendingRead = 0;
  }
  size_t before = pending.size();
  pending.resize(before + size_t(room) * 2);
  uint8_t* out = reinterpret_cast<uint8_t*>(pending.data() + before);
  int got = swr_convert(resampler, &out, room, input ? const_cast<const uint8_t**>(input->extended_data) : nullptr,
                        inputFrames);
  pending.resize(before + size_t(std::max(got, 0)) * 2);
}

// Decodes until some frames are pending or the stream has ended; false at the end.
bool DecoderState::decodeMore() {
  while (pendingRead == pending.size()) {
    if (ended) return false;
    int received = avcodec_receive_frame(codec, frame);
    if (received == 0) {
      std::string why;
      if (configureResampler(*frame, why)) {
        framesDecoded += uint64_t(frame->nb_samples);
        convert(frame);
      }
      av_frame_unref(frame);
      continue;
    }
    if (received == AVERROR_EOF || demuxerDone) {
      if (resampler) convert(nullptr);
      ended = true;
      continue;
    }
    // Otherwise the decoder wants input (or gave up on a packet: the next one goes on).
    feedDecoder(file->format, codec, stream, packet, demuxerDone, readError);
  }
  return true;
}

class LibavDecoder final : public AudioDecoder {
 public:
  explicit LibavDecoder(std::unique_ptr<DecoderState> state) : state_(std::move(state)) {}
  size_t read(float* stereo, size_t frames) override;
  bool failed() const override;
  uint64_t announcedFrames() const override;
  std::string containerName() const override;

 private:
  std::unique_ptr<DecoderState> state_;
};

std::unique_ptr<AudioDecoder> openLibav(const std::string& hostPath, int outputRateHz, std::string* why) {
  auto fail = [why](std::string text) {
    if (why) *why = std::move(text);
    return nullptr;
  };
  auto state = std::make_unique<DecoderState>();
  state->outputRateHz = outputRateHz;
  std::string problem;
  state->file = openInputFile(hostPath, problem);
  if (!state->file) return fail(problem);
  AVFormatContext* format = state->file->format;

  const AVCodec* decoder = nullptr;
  state->stream = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
  if (state->stream < 0) {
    return fail(state->stream == AVERROR_DECODER_NOT_FOUND ? "no decoder for its sound"
                                                           : "the file has no sound stream");
  }
  for (unsigned i = 0; i < format->nb_streams; ++i)
    if (int(i) != state->stream) format->streams[i]->discard = AVDISCARD_ALL;
  AVStream* stream = format->streams[state->stream];
  state->codec = avcodec_alloc_context3(decoder);
  if (!state->codec) return fail("out of memory");
  state->codec->thread_count = 0;  // as many as the decoder can use (WavPack decodes frames in parallel)
  int error = avcodec_parameters_to_context(state->codec, stream->codecpar);
  if (error >= 0) error = avcodec_open2(state->codec, decoder, nullptr);
  if (error < 0) return fail("the sound cannot be decoded: " + errorText(error));
  if (state->codec->sample_rate < 1) return fail("the sound names no sample rate");

  state->packet = av_packet_alloc();
  state->frame = av_frame_alloc();
  if (!state->packet || !state->frame) return fail("out of memory");
  if (format->duration > 0) {
    state->announcedFrames = uint64_t(av_rescale(format->duration, outputRateHz, AV_TIME_BASE));
  }
  return std::make_unique<LibavDecoder>(std::move(state));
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

bool LibavDecoder::failed() const { return state_->readError || (state_->ended && state_->framesDecoded == 0); }

uint64_t LibavDecoder::announcedFrames() const { return state_->announcedFrames; }

std::string LibavDecoder::containerName() const { return state_->file->containerName(); }

}  // namespace tl::host::ffmpeg

extern "C" __attribute__((visibility("default"))) tl::host::ffmpeg::AudioDecoder* tonlark_ffmpeg_open(
    const std::string& hostPath, int outputRateHz, std::string* why) {
  return tl::host::ffmpeg::openLibav(hostPath, outputRateHz, why).release();
}
