#include "host/ffmpeg/audio_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libswresample/swresample.h>
}

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "base/regular_file.h"

namespace tl::host::ffmpeg {
namespace {

constexpr int kIoBufferBytes = 64 * 1024;

// Demuxers that read one self-contained local file. Everything else FFmpeg offers (hls, dash,
// concat, image2, the playlist and manifest readers, devices, network formats) is refused.
constexpr std::array<std::string_view, 26> kSingleFileDemuxers{
    "mov",  "asf", "matroska", "ape", "wv",    "ac3", "eac3", "aac", "ogg",  "flac",   "mp3", "wav", "w64",
    "aiff", "caf", "au",       "dts", "dtshd", "tta", "tak",  "mpc", "mpc8", "truehd", "mlp", "amr", "dsf",
};

bool isSingleFileDemuxer(const char* names) {
  std::string_view first(names);
  first = first.substr(0, first.find(','));
  return std::find(kSingleFileDemuxers.begin(), kSingleFileDemuxers.end(), first) != kSingleFileDemuxers.end();
}

std::string errorText(int error) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(error, text, sizeof text);
  return text;
}

int readFromFile(void* opaque, uint8_t* buffer, int size) {
  auto* file = static_cast<base::RegularFile*>(opaque);
  ssize_t got;
  do {
    got = ::read(file->fd(), buffer, size_t(size));
  } while (got < 0 && errno == EINTR);
  if (got < 0) return AVERROR(errno);
  return got == 0 ? AVERROR_EOF : int(got);
}

int64_t seekInFile(void* opaque, int64_t offset, int whence) {
  auto* file = static_cast<base::RegularFile*>(opaque);
  if (whence & AVSEEK_SIZE) {
    struct stat status {};
    return ::fstat(file->fd(), &status) == 0 ? int64_t(status.st_size) : AVERROR(errno);
  }
  off_t at = ::lseek(file->fd(), off_t(offset), whence & ~AVSEEK_FORCE);
  return at < 0 ? AVERROR(errno) : int64_t(at);
}

// Every input after the opened file: a demuxer that follows a reference gets an error instead.
int refuseOtherInputs(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) { return AVERROR(EPERM); }

}  // namespace

struct DecoderState {
  base::RegularFile source;
  AVIOContext* io = nullptr;
  AVFormatContext* format = nullptr;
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
    avformat_close_input(&format);
    if (io) av_freep(&io->buffer);
    avio_context_free(&io);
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
    int read = av_read_frame(format, packet);
    if (read < 0) {
      readError = read != AVERROR_EOF;
      demuxerDone = true;
      avcodec_send_packet(codec, nullptr);
      continue;
    }
    if (packet->stream_index == stream) avcodec_send_packet(codec, packet);
    av_packet_unref(packet);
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
  // A damaged file is reported by the open or the play, not by the library on standard error.
  static std::once_flag quietened;
  std::call_once(quietened, [] { av_log_set_level(AV_LOG_QUIET); });
  auto state = std::make_unique<DecoderState>();
  state->outputRateHz = outputRateHz;
  state->source = base::RegularFile::open(hostPath);
  if (!state->source.valid()) {
    return fail(state->source.problem() == base::FileProblem::NotRegular ? "not a regular file"
                                                                         : "the file cannot be opened");
  }
  auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferBytes));
  state->io = avio_alloc_context(buffer, kIoBufferBytes, 0, &state->source, readFromFile, nullptr, seekInFile);
  if (!state->io) {
    av_free(buffer);
    return fail("out of memory");
  }

  const AVInputFormat* demuxer = nullptr;
  int error = av_probe_input_buffer2(state->io, &demuxer, hostPath.c_str(), nullptr, 0, 0);
  if (error < 0 || !demuxer) return fail("the container is not recognised: " + errorText(error));
  if (!isSingleFileDemuxer(demuxer->name)) {
    return fail(std::string("the container (") + demuxer->name + ") can refer to other files or addresses");
  }

  state->format = avformat_alloc_context();
  if (!state->format) return fail("out of memory");
  state->format->pb = state->io;
  state->format->flags |= AVFMT_FLAG_CUSTOM_IO;
  state->format->io_open = refuseOtherInputs;
  error = avformat_open_input(&state->format, hostPath.c_str(), demuxer, nullptr);
  if (error < 0) return fail("the container cannot be read: " + errorText(error));
  error = avformat_find_stream_info(state->format, nullptr);
  if (error < 0) return fail("the streams cannot be read: " + errorText(error));

  const AVCodec* decoder = nullptr;
  state->stream = av_find_best_stream(state->format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
  if (state->stream < 0) {
    return fail(state->stream == AVERROR_DECODER_NOT_FOUND ? "no decoder for its sound"
                                                           : "the file has no sound stream");
  }
  for (unsigned i = 0; i < state->format->nb_streams; ++i)
    if (int(i) != state->stream) state->format->streams[i]->discard = AVDISCARD_ALL;
  AVStream* stream = state->format->streams[state->stream];
  state->codec = avcodec_alloc_context3(decoder);
  if (!state->codec) return fail("out of memory");
  state->codec->thread_count = 0;  // as many as the decoder can use (WavPack decodes frames in parallel)
  error = avcodec_parameters_to_context(state->codec, stream->codecpar);
  if (error >= 0) error = avcodec_open2(state->codec, decoder, nullptr);
  if (error < 0) return fail("the sound cannot be decoded: " + errorText(error));
  if (state->codec->sample_rate < 1) return fail("the sound names no sample rate");

  state->packet = av_packet_alloc();
  state->frame = av_frame_alloc();
  if (!state->packet || !state->frame) return fail("out of memory");
  if (state->format->duration > 0) {
    state->announcedFrames = uint64_t(av_rescale(state->format->duration, outputRateHz, AV_TIME_BASE));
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

std::string LibavDecoder::containerName() const {
  std::string_view names = state_->format->iformat->name;
  return std::string(names.substr(0, names.find(',')));
}

}  // namespace tl::host::ffmpeg

extern "C" __attribute__((visibility("default"))) tl::host::ffmpeg::AudioDecoder* tonlark_ffmpeg_open(
    const std::string& hostPath, int outputRateHz, std::string* why) {
  return tl::host::ffmpeg::openLibav(hostPath, outputRateHz, why).release();
}
