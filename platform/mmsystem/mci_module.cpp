#include "mci_module.h"

#include <algorithm>

#include "audio/audio_mixer.h"

namespace tl::mmsystem {
namespace {
constexpr size_t kChunkFrames = 1024;
}

ModuleRenderer::ModuleRenderer(std::unique_ptr<host::module::ModuleDecoder> decoder)
    : decoder_(std::move(decoder)), scratch_(kChunkFrames * audio::kMixChannels) {}

MCIERROR ModuleRenderer::start() {
  playing_ = !atEnd_;
  return 0;
}

MCIERROR ModuleRenderer::statusItem(DWORD item, DWORD& value) {
  switch (item) {
    case MCI_STATUS_LENGTH:
      value = decoder_->lengthMs();
      return 0;
    case MCI_STATUS_POSITION:
      value = DWORD(decoder_->framesRead() * 1000 / uint64_t(decoder_->sampleRateHz()));
      return 0;
    case MCI_ANIM_STATUS_HWND:
      value = 0;
      return 0;
    default:
      return MCIERR_UNSUPPORTED_ITEM;
  }
}

void ModuleRenderer::render(float* mix, size_t frames) {
  if (!playing_) return;
  mixInChunks(scratch_, mix, frames, [this](float* stereo, size_t count) { return decoder_->read(stereo, count); });
  // The end is the moment the last frame has been rendered, not the next call: look ahead now.
  if (decoder_->finished()) {
    playing_ = false;
    atEnd_ = true;
  }
}

}  // namespace tl::mmsystem
