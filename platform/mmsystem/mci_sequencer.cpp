#include "mci_sequencer.h"

#include <algorithm>

#include "audio/audio_mixer.h"
#include "mci_drivers.h"

namespace tl::mmsystem {
namespace {
// How long the notes sounding at the music's end go on fading after it.
constexpr uint64_t kTailFrames = audio::kMixRateHz;
}  // namespace

SequencerRenderer::SequencerRenderer(std::unique_ptr<host::midi::Sequencer> sequencer, bool ahead)
    : sequencer_(std::move(sequencer)) {
  // Without a synthesizer nothing plays: each play fails and no worker is needed.
  if (ahead && sequencer_->hasSynth()) {
    ahead_ = std::make_unique<audio::RenderAhead>(
        [this](float* stereo, size_t frames, bool& ended) { return synthesize(stereo, frames, ended); });
  }
}

size_t SequencerRenderer::synthesize(float* stereo, size_t frames, bool& ended) {
  if (framesMade_ == 0) {
    const bool started = sequencer_->start();
    if (!sequencer_->playing()) markMusicEnd();  // a file without a note ends where it starts
    if (!started) {
      ended = true;
      return 0;
    }
  }
  const bool wasPlaying = sequencer_->playing();
  sequencer_->render(stereo, frames);
  framesMade_ += frames;
  if (wasPlaying && !sequencer_->playing()) markMusicEnd();
  if (!sequencer_->playing()) tailMade_ += frames;
  ended = tailMade_ >= kTailFrames;
  return frames;
}

void SequencerRenderer::markMusicEnd() {
  brokeOff_.store(sequencer_->failed(), std::memory_order_release);
  musicEnd_.store(framesMade_, std::memory_order_release);
}

MCIERROR SequencerRenderer::start() {
  if (!sequencer_->hasSynth()) return MCIERR_NO_SOUNDFONT;
  if (!ahead_) return sequencer_->start() ? 0 : MCIERR_NO_SOUNDFONT;
  atEnd_ = atEnd_ || framesTaken_ >= musicEnd_.load(std::memory_order_acquire);
  playing_ = !atEnd_;
  halted_ = false;
  return 0;
}

void SequencerRenderer::halt() {
  if (!ahead_) return sequencer_->halt();
  playing_ = false;
  halted_ = true;
}

bool SequencerRenderer::playing() const { return ahead_ ? playing_ : sequencer_->playing(); }

bool SequencerRenderer::failed() const {
  return ahead_ ? brokeOff_.load(std::memory_order_acquire) : sequencer_->failed();
}

MCIERROR SequencerRenderer::statusItem(DWORD item, DWORD& value) {
  if (item != MCI_SEQ_STATUS_PORT) return MCIERR_UNSUPPORTED_ITEM;
  value = kSequencerPort;
  return 0;
}

void SequencerRenderer::render(float* mix, size_t frames) {
  if (!ahead_) return sequencer_->render(mix, frames);
  if (halted_) return;
  framesTaken_ += ahead_->mixInto(mix, frames);
  // The play ends with the render that reached the music's last frame; its tail sounds on after.
  if (playing_ && (framesTaken_ >= musicEnd_.load(std::memory_order_acquire) || ahead_->finished())) {
    playing_ = false;
    atEnd_ = true;
  }
}

}  // namespace tl::mmsystem
