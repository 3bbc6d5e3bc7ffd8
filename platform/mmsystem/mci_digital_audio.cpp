#include "mci_digital_audio.h"

#include <algorithm>
#include <limits>

#include "audio/audio_mixer.h"

namespace tl::mmsystem {
namespace {
constexpr size_t kChunkFrames = 1024;
}

DigitalAudioRenderer::DigitalAudioRenderer(std::unique_ptr<host::decode::StreamDecoder> decoder)
    : decoder_(std::move(decoder)), scratch_(kChunkFrames * audio::kMixChannels) {
  if (uint32_t(decoder_->sampleRateHz()) != audio::kMixRateHz)
    resampler_.emplace(decoder_->sampleRateHz(), audio::kMixRateHz);
}

MCIERROR DigitalAudioRenderer::start() {
  playing_ = !atEnd_;
  return 0;
}

MCIERROR DigitalAudioRenderer::statusItem(DWORD item, DWORD& value) {
  if (item != MCI_ANIM_STATUS_HWND) return MCIERR_UNSUPPORTED_ITEM;
  value = 0;
  return 0;
}

void DigitalAudioRenderer::render(float* mix, size_t frames) {
  if (!playing_) return;
  if (resampler_) {
    renderResampled(mix, frames);
  } else {
    renderAtMixRate(mix, frames);
  }
}

void DigitalAudioRenderer::renderAtMixRate(float* mix, size_t frames) {
  mixInChunks(scratch_, mix, frames, [this](float* stereo, size_t count) { return decoder_->read(stereo, count); });
  // The end is the moment the last frame has been rendered, not the next call: look ahead now.
  if (decoder_->finished()) {
    playing_ = false;
    atEnd_ = true;
  }
}

void DigitalAudioRenderer::renderResampled(float* mix, size_t frames) {
  if (!length_ && decoder_->finished()) length_ = framesPulled_;
  uint64_t end = length_.value_or(std::numeric_limits<uint64_t>::max());
  size_t rendered = resampler_->render(mix, frames, end, [this](float* stereo, size_t count) { pull(stereo, count); });
  if (!length_ && decoder_->finished()) length_ = framesPulled_;
  if (rendered < frames || (length_ && resampler_->inputPosition() >= *length_)) {
    playing_ = false;
    atEnd_ = true;
  }
}

void DigitalAudioRenderer::pull(float* stereo, size_t frames) {
  size_t got = length_ ? 0 : decoder_->read(stereo, frames);
  framesPulled_ += got;
  if (got < frames && !length_) length_ = framesPulled_;
  std::fill(stereo + got * audio::kMixChannels, stereo + frames * audio::kMixChannels, 0.0f);
}

}  // namespace tl::mmsystem
