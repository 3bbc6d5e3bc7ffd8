#include "host/decode/stream_decoder.h"

#include <SDL.h>
#include <sndfile.h>

#include <algorithm>

#include "host/audio_mixer.h"

namespace tl::host::decode {
namespace {
constexpr size_t kChunkFrames = 4096;
// SDL 2.26's audio stream drops the last output frames at a flush unless it is fed in pieces this small.
constexpr size_t kResamplerPieceFrames = 256;
constexpr size_t kFrameBytes = sizeof(float) * kMixChannels;
}  // namespace

std::unique_ptr<StreamDecoder> StreamDecoder::open(const std::string& hostPath, std::string* why) {
  SF_INFO info{};
  SNDFILE* file = sf_open(hostPath.c_str(), SFM_READ, &info);
  if (!file) {
    if (why) *why = sf_strerror(nullptr);
    return nullptr;
  }
  std::unique_ptr<StreamDecoder> decoder(new StreamDecoder);
  decoder->file_ = file;
  if (info.channels < 1 || info.samplerate < 1) {
    if (why) *why = "the file names no channels or no sample rate";
    return nullptr;
  }
  decoder->sourceRateHz_ = info.samplerate;
  decoder->channels_ = info.channels;
  decoder->framesLeft_ = info.frames;
  if (uint32_t(info.samplerate) != kMixRateHz) {
    decoder->resampler_ = SDL_NewAudioStream(AUDIO_F32SYS, kMixChannels, info.samplerate, AUDIO_F32SYS, kMixChannels,
                                             int(kMixRateHz));
    if (!decoder->resampler_) {
      if (why) *why = SDL_GetError();
      return nullptr;
    }
  }
  decoder->decoded_.resize(kChunkFrames * size_t(info.channels));
  decoder->stereo_.resize(kChunkFrames * kMixChannels);
  // Float samples from integer files come out at full scale +-1.0, as the mixer wants them.
  sf_command(file, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
  return decoder;
}

StreamDecoder::~StreamDecoder() {
  if (resampler_) SDL_FreeAudioStream(resampler_);
  if (file_) sf_close(file_);
}

void StreamDecoder::start() {
  if (!atEnd_) playing_ = true;
}

void StreamDecoder::halt() { playing_ = false; }

void StreamDecoder::render(float* mix, size_t frames) {
  if (!playing_) return;
  while (frames > 0) {
    if (queueStart_ == queue_.size() && !nextChunk()) break;
    size_t count = std::min((queue_.size() - queueStart_) / kMixChannels, frames);
    const float* from = queue_.data() + queueStart_;
    for (size_t i = 0; i < count * kMixChannels; ++i) mix[i] += from[i];
    queueStart_ += count * kMixChannels;
    mix += count * kMixChannels;
    frames -= count;
  }
  // The end is the moment the last frame has been rendered, not the next call: look ahead now.
  if (queueStart_ == queue_.size() && !nextChunk()) {
    playing_ = false;
    atEnd_ = true;
  }
}

bool StreamDecoder::nextChunk() {
  queue_.clear();
  queueStart_ = 0;
  while (queue_.empty())
    if (!refill()) return false;
  return true;
}

bool StreamDecoder::refill() {
  if (!inputDone_) {
    sf_count_t got = sf_readf_float(file_, decoded_.data(), sf_count_t(kChunkFrames));
    if (got > 0) {
      framesLeft_ -= got;
      size_t frames = size_t(got);
      for (size_t f = 0; f < frames; ++f) {
        const float* in = decoded_.data() + f * size_t(channels_);
        float left = in[0], right = channels_ > 1 ? in[1] : in[0];
        if (channels_ > 2) {  // more channels: even ones to the left, odd ones to the right, averaged
          left = right = 0.0f;
          for (int c = 0; c < channels_; ++c) (c % 2 ? right : left) += in[c];
          left /= float((channels_ + 1) / 2);
          right /= float(channels_ / 2);
        }
        stereo_[f * 2] = left;
        stereo_[f * 2 + 1] = right;
      }
      queueStereo(stereo_.data(), frames);
      return true;
    }
    inputDone_ = true;
    if (framesLeft_ > 0 && sf_error(file_) != SF_ERR_NO_ERROR) failed_ = true;
    if (resampler_) SDL_AudioStreamFlush(resampler_);
  }
  if (!resampler_) return false;
  int available = SDL_AudioStreamAvailable(resampler_);
  if (available <= 0) return false;
  queueStereo(nullptr, 0);
  return queue_.size() > queueStart_;
}

void StreamDecoder::queueStereo(const float* stereo, size_t frames) {
  if (!resampler_) {
    queue_.insert(queue_.end(), stereo, stereo + frames * kMixChannels);
    return;
  }
  for (size_t at = 0; at < frames; at += kResamplerPieceFrames) {
    size_t piece = std::min(kResamplerPieceFrames, frames - at);
    SDL_AudioStreamPut(resampler_, stereo + at * kMixChannels, int(piece * kFrameBytes));
  }
  int available = SDL_AudioStreamAvailable(resampler_);
  if (available <= 0) return;
  size_t old = queue_.size();
  queue_.resize(old + size_t(available) / sizeof(float));
  int got = SDL_AudioStreamGet(resampler_, queue_.data() + old, available);
  queue_.resize(old + size_t(std::max(got, 0)) / sizeof(float));
}

}  // namespace tl::host::decode
