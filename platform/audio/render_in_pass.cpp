#include <algorithm>
#include <utility>

#include "audio/frame_feed.h"
#include "audio/render_ahead.h"

namespace tl::audio {
namespace {
// One output period of the drivers: a pass reads its source once.
constexpr size_t kChunkFrames = 1024;
}  // namespace

RenderInPass::RenderInPass(std::unique_ptr<FrameSource> source)
    : FrameFeed(source->lengthFrames()), source_(std::move(source)), scratch_(std::make_unique<float[]>(kChunkFrames * kMixChannels)) {}

bool RenderInPass::start() {
  const bool started = source_->start();
  notePlayEnd();  // a file that has nothing to play ends where it starts
  return started;
}

void RenderInPass::notePlayEnd() {
  if (playEnd_ != kUnknown || !(ended_ || source_->playEnded())) return;
  failed_ = source_->failed();
  playEnd_ = read_;
}

size_t RenderInPass::mixInto(float* mix, size_t frames) {
  if (ended_) return 0;
  size_t mixed = 0;
  bool shortRead = false;
  while (mixed < frames && !shortRead) {
    const size_t wanted = std::min(frames - mixed, kChunkFrames);
    std::fill(scratch_.get(), scratch_.get() + wanted * kMixChannels, 0.0f);
    const size_t got = std::min(source_->read(scratch_.get(), wanted), wanted);
    float* out = mix + mixed * kMixChannels;
    for (size_t i = 0; i < got * kMixChannels; ++i) out[i] += scratch_[i];
    mixed += got;
    shortRead = got < wanted;
  }
  read_ += mixed;
  // Looks ahead, so that the end comes with the last frame.
  ended_ = shortRead || source_->finished();
  notePlayEnd();
  return mixed;
}

bool RenderInPass::seek(uint64_t frame) {
  if (!source_->seek(frame)) return false;
  read_ = frame;
  playEnd_ = kUnknown;
  failed_ = ended_ = false;
  return true;
}

std::unique_ptr<FrameFeed> feedFor(std::unique_ptr<FrameSource> source, bool ahead) {
  if (ahead) return std::make_unique<RenderAhead>(std::move(source));
  return std::make_unique<RenderInPass>(std::move(source));
}

}  // namespace tl::audio
