#include "mci_digital_audio.h"

#include <algorithm>
#include <limits>

#include "audio/audio_mixer.h"

namespace tl::mmsystem {
namespace {
constexpr size_t kChunkFrames = 1024;
}

DigitalAudioRenderer::DigitalAudioRenderer(std::unique_ptr<host::decode::StreamDecoder> decoder, bool ahead)
    : decoder_(std::move(decoder)),
      scratch_(kChunkFrames * audio::kMixChannels),
      lengthMs_(DWORD(decoder_->announcedFrames() * 1000 / uint64_t(decoder_->sampleRateHz()))) {
  if (uint32_t(decoder_->sampleRateHz()) != audio::kMixRateHz)
    resampler_.emplace(decoder_->sampleRateHz(), audio::kMixRateHz);
  if (ahead) {
    ahead_ = std::make_unique<audio::RenderAhead>([this](float* stereo, size_t frames, bool& ended) {
      size_t made = decodeInto(stereo, frames, ended);
      if (resampler_ && length_) {
        // The output ends with the last frame whose time lies before the input's end. A chunk
        // that ran past it (the input's end showed only while rendering it) is cut there.
        const uint64_t in = uint64_t(decoder_->sampleRateHz()), out = audio::kMixRateHz;
        const uint64_t last = (*length_ * out + in - 1) / in;
        made = size_t(std::min<uint64_t>(made, last > framesMade_ ? last - framesMade_ : 0));
        ended = ended || framesMade_ + made >= last;
      }
      framesMade_ += made;
      if (ended) brokeOff_.store(decoder_->failed(), std::memory_order_release);
      return made;
    });
  }
}

MCIERROR DigitalAudioRenderer::start() {
  playing_ = !atEnd_;
  return 0;
}

bool DigitalAudioRenderer::failed() const {
  return ahead_ ? brokeOff_.load(std::memory_order_acquire) : decoder_->failed();
}

MCIERROR DigitalAudioRenderer::statusItem(DWORD item, DWORD& value) {
  switch (item) {
    case MCI_STATUS_LENGTH:
      value = lengthMs_;
      return 0;
    case MCI_ANIM_STATUS_HWND:
      value = 0;
      return 0;
    default:
      return MCIERR_UNSUPPORTED_ITEM;
  }
}

void DigitalAudioRenderer::render(float* mix, size_t frames) {
  if (!playing_) return;
  bool ended = false;
  if (ahead_) {
    // A short read means the worker is behind (a gap of silence) or at the end.
    ahead_->mixInto(mix, frames);
    ended = ahead_->finished();
  } else {
    decodeInto(mix, frames, ended);
  }
  // The end is the moment the last frame has been rendered, not the next call.
  if (ended) {
    playing_ = false;
    atEnd_ = true;
  }
}

size_t DigitalAudioRenderer::decodeInto(float* mix, size_t frames, bool& ended) {
  if (resampler_) return decodeResampled(mix, frames, ended);
  size_t mixed =
      mixInChunks(scratch_, mix, frames, [this](float* stereo, size_t count) { return decoder_->read(stereo, count); });
  ended = decoder_->finished();  // looks ahead, so the end comes with the last frame
  return mixed;
}

size_t DigitalAudioRenderer::decodeResampled(float* mix, size_t frames, bool& ended) {
  if (!length_ && decoder_->finished()) length_ = framesPulled_;
  uint64_t end = length_.value_or(std::numeric_limits<uint64_t>::max());
  size_t rendered = resampler_->render(mix, frames, end, [this](float* stereo, size_t count) { pull(stereo, count); });
  if (!length_ && decoder_->finished()) length_ = framesPulled_;
  ended = rendered < frames || (length_ && resampler_->inputPosition() >= *length_);
  return rendered;
}

void DigitalAudioRenderer::pull(float* stereo, size_t frames) {
  size_t got = length_ ? 0 : decoder_->read(stereo, frames);
  framesPulled_ += got;
  if (got < frames && !length_) length_ = framesPulled_;
  std::fill(stereo + got * audio::kMixChannels, stereo + frames * audio::kMixChannels, 0.0f);
}

}  // namespace tl::mmsystem
