#include "host/decode/stream_decoder.h"

#include <sndfile.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace tl::host::decode {
namespace {
constexpr size_t kChunkFrames = 4096;
}

std::unique_ptr<StreamDecoder> StreamDecoder::open(const std::string& hostPath, std::string* why) {
  base::RegularFile source = base::RegularFile::open(hostPath);
  if (!source.valid()) {
    if (why) *why = source.problem() == base::FileProblem::NotRegular ? "not a regular file" : "the file cannot be opened";
    return nullptr;
  }
  SF_INFO info{};
  SNDFILE* file = sf_open_fd(source.fd(), SFM_READ, &info, SF_FALSE);
  if (!file) {
    if (why) *why = sf_strerror(nullptr);
    return nullptr;
  }
  std::unique_ptr<StreamDecoder> decoder(new StreamDecoder);
  decoder->source_ = std::move(source);
  decoder->file_ = file;
  if (info.channels < 1 || info.samplerate < 1) {
    if (why) *why = "the file names no channels or no sample rate";
    return nullptr;
  }
  decoder->sampleRateHz_ = info.samplerate;
  decoder->channels_ = info.channels;
  decoder->announcedFrames_ = info.frames > 0 && info.frames != SF_COUNT_MAX ? uint64_t(info.frames) : 0;
  decoder->decoded_.resize(kChunkFrames * size_t(info.channels));
  decoder->stereo_.resize(kChunkFrames * 2);
  // Float samples from integer files come out at full scale +-1.0, as the mixer wants them.
  sf_command(file, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
  return decoder;
}

StreamDecoder::~StreamDecoder() {
  if (file_) sf_close(file_);
}

size_t StreamDecoder::read(float* stereo, size_t frames) {
  size_t done = 0;
  while (done < frames) {
    if (readFrames_ == stereoFrames_ && !decodeChunk()) break;
    size_t count = std::min(frames - done, stereoFrames_ - readFrames_);
    std::memcpy(stereo + done * 2, stereo_.data() + readFrames_ * 2, count * 2 * sizeof(float));
    readFrames_ += count;
    done += count;
  }
  return done;
}

bool StreamDecoder::finished() { return readFrames_ == stereoFrames_ && !decodeChunk(); }

bool StreamDecoder::decodeChunk() {
  if (ended_) return false;
  sf_count_t got = sf_readf_float(file_, decoded_.data(), sf_count_t(kChunkFrames));
  if (got <= 0) {
    ended_ = true;
    failed_ = framesDecoded_ < announcedFrames_ && sf_error(file_) != SF_ERR_NO_ERROR;
    return false;
  }
  size_t frames = size_t(got);
  framesDecoded_ += frames;
  for (size_t f = 0; f < frames; ++f) {
    const float* in = decoded_.data() + f * size_t(channels_);
    float left = in[0], right = channels_ > 1 ? in[1] : in[0];
    if (channels_ > 2) {
      left = right = 0.0f;
      for (int c = 0; c < channels_; ++c) (c % 2 ? right : left) += in[c];
      left /= float((channels_ + 1) / 2);
      right /= float(channels_ / 2);
    }
    stereo_[f * 2] = left;
    stereo_[f * 2 + 1] = right;
  }
  stereoFrames_ = frames;
  readFrames_ = 0;
  return true;
}

}  // namespace tl::host::decode
