#include "stream_sources.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "audio/audio_mixer.h"

namespace tl::mmsystem {
namespace {
// How long the notes sounding at the music's end go on fading after it.
constexpr uint64_t kTailFrames = audio::kMixRateHz;
}  // namespace

ResampledSource::ResampledSource(std::unique_ptr<audio::FrameSource> input)
    : input_(std::move(input)), resampler_(input_->rateHz(), audio::kMixRateHz) {}

uint64_t ResampledSource::outputFrames(uint64_t inputFrames) const {
  const uint64_t in = input_->rateHz(), out = audio::kMixRateHz;
  return (inputFrames * out + in - 1) / in;
}

void ResampledSource::noteInputEnd() {
  if (!inputLength_ && input_->finished()) inputLength_ = pulled_;
}

size_t ResampledSource::read(float* stereo, size_t frames) {
  noteInputEnd();
  const uint64_t end = inputLength_.value_or(std::numeric_limits<uint64_t>::max());
  size_t made = resampler_.render(stereo, frames, end, [this](float* input, size_t count) { pull(input, count); });
  noteInputEnd();
  if (inputLength_) {
    // A chunk that ran past the input's end (the end showed only while rendering it) is cut there.
    const uint64_t last = outputFrames(*inputLength_);
    made = size_t(std::min<uint64_t>(made, last > made_ ? last - made_ : 0));
  }
  made_ += made;
  return made;
}

bool ResampledSource::seek(uint64_t frame) {
  const uint64_t in = input_->rateHz(), out = audio::kMixRateHz;
  if (!input_->seek(frame * in / out)) return false;
  // The counts start over from the new place, with a resampler that holds nothing of the old.
  resampler_ = Resampler(input_->rateHz(), audio::kMixRateHz);
  pulled_ = made_ = 0;
  inputLength_.reset();
  return true;
}

bool ResampledSource::finished() {
  noteInputEnd();
  return inputLength_ && made_ >= outputFrames(*inputLength_);
}

void ResampledSource::pull(float* stereo, size_t frames) {
  std::fill(stereo, stereo + frames * audio::kMixChannels, 0.0f);
  const size_t got = inputLength_ ? 0 : input_->read(stereo, frames);
  pulled_ += got;
  if (got < frames && !inputLength_) inputLength_ = pulled_;
}

FreeRunningSequencer::FreeRunningSequencer(std::unique_ptr<host::midi::Sequencer> sequencer)
    : sequencer_(std::move(sequencer)) {}

bool FreeRunningSequencer::started() {
  if (!started_) started_ = sequencer_->start();
  return *started_;
}

bool FreeRunningSequencer::playEnded() { return !started() || !sequencer_->playing(); }

size_t FreeRunningSequencer::read(float* stereo, size_t frames) {
  if (!started()) return 0;
  sequencer_->read(stereo, frames);
  if (!sequencer_->playing()) tailMade_ += frames;
  return frames;
}

bool FreeRunningSequencer::finished() { return !started() || tailMade_ >= kTailFrames; }

bool FreeRunningSequencer::seek(uint64_t frame) {
  if (!started() || !sequencer_->seek(frame)) return false;
  tailMade_ = 0;
  return sequencer_->start();
}

}  // namespace tl::mmsystem
