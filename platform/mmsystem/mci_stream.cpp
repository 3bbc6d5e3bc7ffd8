#include "mci_stream.h"

#include <algorithm>
#include <utility>

#include "mci_drivers.h"
#include "runtime/clock.h"

namespace tl::mmsystem {
namespace {
DWORD milliseconds(uint64_t frames) { return DWORD(frames * 1000 / audio::kMixRateHz); }
}  // namespace

StreamRenderer::StreamRenderer(std::unique_ptr<audio::FrameFeed> feed, const StreamTraits& traits)
    : feed_(std::move(feed)), traits_(traits) {}

MCIERROR StreamRenderer::start() {
  if (!feed_->start()) return traits_.startError;
  atEnd_ = atEnd_ || (traits_.endsOnStart && taken_ >= feed_->playEndFrame());
  playing_ = !atEnd_;
  halted_ = false;
  return 0;
}

void StreamRenderer::halt() {
  feed_->halt();
  playing_ = false;
  halted_ = true;
}

void StreamRenderer::render(float* mix, size_t frames) {
  if (halted_ && !feed_->soundsWhileHalted()) return;
  // In real time a short mix means the worker is behind (a gap of silence) or at the end.
  feed_->mixInto(mix, frames);
  taken_ = feed_->framesMixed();
  // The end is the moment its last frame has been rendered, not the next call; what a source
  // sounds on after its play's end (a release tail) is heard until a command halts it.
  if (playing_ && (taken_ >= feed_->playEndFrame() || feed_->finished())) {
    playing_ = false;
    atEnd_ = true;
  }
}

bool StreamRenderer::seekTo(uint64_t frame) {
  // A play that has ended has been notified: it stays ended. A seek past the end goes to the end,
  // where the play ends as it would have.
  if (atEnd_) return false;
  if (feed_->lengthFrames() > 0) frame = std::min(frame, feed_->lengthFrames());
  if (!feed_->seek(frame)) return false;
  taken_ = feed_->framesMixed();
  return true;
}

std::optional<uint64_t> StreamRenderer::playLengthFrames() const {
  if (feed_->lengthFrames() == 0) return std::nullopt;
  return feed_->lengthFrames();
}

MCIERROR StreamRenderer::statusItem(DWORD item, DWORD& value) {
  switch (item) {
    case MCI_STATUS_LENGTH:
      if (!traits_.answersTime && !traits_.answersLength) return MCIERR_UNSUPPORTED_ITEM;
      value = milliseconds(feed_->lengthFrames());
      if (traits_.lengthAtLeastPlayed && atEnd_) value = std::max(value, milliseconds(taken_));
      return 0;
    case MCI_STATUS_POSITION:
      if (!traits_.answersTime) return MCIERR_UNSUPPORTED_ITEM;
      value = milliseconds(taken_);
      return 0;
    case MCI_ANIM_STATUS_HWND:  // the same item as MCI_SEQ_STATUS_PORT
      value = traits_.answersPort ? kSequencerPort : DWORD(displayWindow());
      return 0;
    default:
      return MCIERR_UNSUPPORTED_ITEM;
  }
}

std::unique_ptr<StreamRenderer> streamRenderer(std::unique_ptr<audio::FrameSource> source, const StreamTraits& traits) {
  // In real time the source runs ahead on a worker, so that the audio thread only mixes; the
  // virtual clock reads it in the mixer's pass, the same every run.
  return std::make_unique<StreamRenderer>(audio::feedFor(std::move(source), !runtime::clockIsVirtual()), traits);
}

}  // namespace tl::mmsystem
