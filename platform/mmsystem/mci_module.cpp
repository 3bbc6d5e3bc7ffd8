/*
 * Plays a module decoder's frames into the mix, either through a RenderAhead worker that reads the
 * decoder or by reading it in the mixer's own pass. render counts the frames it adds for the
 * position and, once the decoder reports its end, stops and marks the end, which later starts
 * keep.
 */
#include "mci_module.h"

#include <algorithm>

#include "audio/audio_mixer.h"

namespace tl::mmsystem {
namespace {
constexpr size_t kChunkFrames = 1024;
}

ModuleRenderer::ModuleRenderer(std::unique_ptr<host::module::ModuleDecoder> decoder, bool ahead)
    : decoder_(std::move(decoder)),
      scratch_(kChunkFrames * audio::kMixChannels),
      lengthMs_(decoder_->lengthMs()),
      rateHz_(uint64_t(decoder_->sampleRateHz())) {
  if (ahead) {
    ahead_ = std::make_unique<audio::RenderAhead>([this](float* stereo, size_t frames, bool& ended) {
      size_t made = mixInChunks(scratch_, stereo, frames,
                                [this](float* out, size_t count) { return decoder_->read(out, count); });
      ended = decoder_->finished();
      return made;
    });
  }
}

MCIERROR ModuleRenderer::start() {
  // Once the end is reached a play stays stopped: nothing here clears atEnd_.
  playing_ = !atEnd_;
  return 0;
}

MCIERROR ModuleRenderer::statusItem(DWORD item, DWORD& value) {
  switch (item) {
    case MCI_STATUS_LENGTH:
      value = lengthMs_;
      return 0;
    case MCI_STATUS_POSITION:
      // Frames over the decoder's rate: 22050 frames at 44100 Hz give 500 ms.
      value = DWORD(framesPlayed_ * 1000 / rateHz_);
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
  bool ended;
  if (ahead_) {
    framesPlayed_ += ahead_->mixInto(mix, frames);
    ended = ahead_->finished();
  } else {
    framesPlayed_ +=
        mixInChunks(scratch_, mix, frames, [this](float* stereo, size_t count) { return decoder_->read(stereo, count); });
    ended = decoder_->finished();  // looks ahead, so the end comes with the last frame
  }
  if (ended) {
    playing_ = false;
    atEnd_ = true;
  }
}

}  // namespace tl::mmsystem
