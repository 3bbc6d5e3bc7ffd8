// The decoder module: libsndfile behind DecoderModule.
#include "host/decode/stream_decoder.h"

#include <sndfile.h>
#include <unistd.h>

#include <vector>

#include "audio/stereo_chunk.h"
#include "runtime/media_limits.h"

namespace tl::host::decode {
namespace {

// Frames asked of libsndfile per read; decoded_ holds one such chunk interleaved, so a 6-channel
// file needs 24,576 floats, and stereo_ holds it as 8192.
constexpr size_t kChunkFrames = 4096;

// open() must succeed before any other call, since read, seek and decodeChunk use file_ unchecked.
// Decoding is lazy: read drains stereo_, which calls decodeChunk for more when empty.
class SndfileDecoder final : public StreamDecoder {
 public:
  // The decoder owns the descriptor from here on: the destructor closes it even when open()
  // failed.
  explicit SndfileDecoder(int fd) : fd_(fd) {}
  ~SndfileDecoder() override {
    if (file_) sf_close(file_);  // reads fd_, so it is closed first
    ::close(fd_);
  }
  SndfileDecoder(const SndfileDecoder&) = delete;
  SndfileDecoder& operator=(const SndfileDecoder&) = delete;

  bool open(std::string* why);
  size_t read(float* stereo, size_t frames) override;
  // Decodes one more chunk when nothing is buffered, so it can have a side effect; that chunk
  // stays in stereo_ for the next read.
  bool finished() override { return stereo_.drained() && !decodeChunk(); }
  bool failed() const override { return failed_; }
  uint32_t rateHz() const override { return uint32_t(sampleRateHz_); }
  int channels() const override { return channels_; }
  // Zero when the file gave no length (none, or SF_COUNT_MAX).
  uint64_t lengthFrames() const override { return announcedFrames_; }
  runtime::MediaTags tags() const override { return tags_; }
  bool seek(uint64_t frame) override;
  bool canSeek() const override { return seekable_; }

 private:
  // Decodes the next chunk; false when the stream has ended.
  bool decodeChunk();
  void readTags();

  int fd_;
  SNDFILE* file_ = nullptr;
  int sampleRateHz_ = 0;
  int channels_ = 0;
  uint64_t announcedFrames_ = 0;
  uint64_t framesDecoded_ = 0;
  std::vector<float> decoded_;               // one chunk as the file has it
  audio::StereoChunk stereo_{kChunkFrames};  // that chunk as stereo
  bool ended_ = false;
  bool failed_ = false;
  runtime::MediaTags tags_;
  bool seekable_ = false;
};

bool SndfileDecoder::open(std::string* why) {
  SF_INFO info{};
  // SF_FALSE leaves the descriptor to the destructor, so it is closed once.
  file_ = sf_open_fd(fd_, SFM_READ, &info, SF_FALSE);
  if (!file_) {
    if (why) *why = sf_strerror(nullptr);
    return false;
  }
  if (info.channels < 1 || info.samplerate < 1) {
    if (why) *why = "the file names no channels or no sample rate";
    return false;
  }
  // The length is only checked when the file gives one: 0 or SF_COUNT_MAX skips it.
  if (!runtime::rateWithinBounds(info.samplerate) || !runtime::channelsWithinBounds(info.channels) ||
      (info.frames > 0 && info.frames != SF_COUNT_MAX && !runtime::lengthWithinBounds(uint64_t(info.frames), info.samplerate))) {
    if (why) *why = "the file declares a rate, channels or length beyond the bounds";
    return false;
  }
  sampleRateHz_ = info.samplerate;
  channels_ = info.channels;
  seekable_ = info.seekable != 0;
  // An unknown length stays 0, so decodeChunk never marks such a stream failed.
  announcedFrames_ = info.frames > 0 && info.frames != SF_COUNT_MAX ? uint64_t(info.frames) : 0;
  decoded_.resize(kChunkFrames * size_t(info.channels));
  // Float samples from integer files come out at full scale +-1.0, as the mixer wants them.
  sf_command(file_, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
  readTags();
  return true;
}

void SndfileDecoder::readTags() {
  const auto text = [this](int type) {
    const char* found = sf_get_string(file_, type);
    return found ? runtime::cutTagText(found) : std::string();
  };
  tags_.title = text(SF_STR_TITLE);
  tags_.artist = text(SF_STR_ARTIST);
  tags_.album = text(SF_STR_ALBUM);
  tags_.genre = text(SF_STR_GENRE);
  tags_.trackNumber = runtime::trackNumberOf(text(SF_STR_TRACKNUMBER));
}

size_t SndfileDecoder::read(float* stereo, size_t frames) {
  return stereo_.read(stereo, frames, [this] { return decodeChunk(); });
}

bool SndfileDecoder::seek(uint64_t frame) {
  // On failure nothing is changed and the play goes on from where it was.
  if (sf_seek(file_, sf_count_t(frame), SEEK_SET) < 0) return false;
  stereo_.filled(0);  // the frames decoded before the seek are not heard
  // From the target on, so that the short-stream test in decodeChunk counts from the new place.
  framesDecoded_ = frame;
  // Clearing ended_ lets decodeChunk read again after a seek back from the end.
  ended_ = failed_ = false;
  return true;
}

bool SndfileDecoder::decodeChunk() {
  if (ended_) return false;
  sf_count_t got = sf_readf_float(file_, decoded_.data(), sf_count_t(kChunkFrames));
  if (got <= 0) {
    ended_ = true;
    // Failed only when the stream stops short of its announced length with a libsndfile error; a
    // short end without an error is a plain end.
    failed_ = framesDecoded_ < announcedFrames_ && sf_error(file_) != SF_ERR_NO_ERROR;
    return false;
  }
  size_t frames = size_t(got);
  framesDecoded_ += frames;
  float* out = stereo_.data();
  for (size_t f = 0; f < frames; ++f) {
    const float* in = decoded_.data() + f * size_t(channels_);
    // Mono goes to both sides; stereo is taken as it is.
    float left = in[0], right = channels_ > 1 ? in[1] : in[0];
    // Beyond two channels, even-indexed channels average into left and odd ones into right: with 5
    // channels left is (c0+c2+c4)/3 and right (c1+c3)/2; with 3, left is (c0+c2)/2 and right c1.
    if (channels_ > 2) {
      left = right = 0.0f;
      for (int c = 0; c < channels_; ++c) (c % 2 ? right : left) += in[c];
      left /= float((channels_ + 1) / 2);
      right /= float(channels_ / 2);
    }
    out[f * 2] = left;
    out[f * 2 + 1] = right;
  }
  stereo_.filled(frames);
  return true;
}

class SndfileModule final : public DecoderModule {
 public:
  // A failed open destroys the decoder, which closes fd.
  std::unique_ptr<StreamDecoder> openDescriptor(int fd, std::string* why) override {
    auto decoder = std::make_unique<SndfileDecoder>(fd);
    if (!decoder->open(why)) return nullptr;
    return decoder;
  }
};

}  // namespace
}  // namespace tl::host::decode

// The one static module lives for the whole process; offerHostModule is handed it with the ABI the
// loader asks for, and its result is what this entry returns.
extern "C" __attribute__((visibility("default"))) void* tonlark_module(const tl::runtime::HostModuleAbi* wanted) {
  static tl::host::decode::SndfileModule module;
  return tl::runtime::offerHostModule<tl::host::decode::DecoderModule>(module, *wanted);
}
