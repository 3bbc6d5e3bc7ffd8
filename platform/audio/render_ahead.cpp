#include "audio/render_ahead.h"

#include <algorithm>
#include <utility>

#include "audio/audio_mixer.h"

namespace tl::audio {
namespace {
constexpr size_t kChunkSamples = RenderAhead::kChunkFrames * kMixChannels;
}

RenderAhead::RenderAhead(Make make)
    : make_(std::move(make)), ring_(kRingFrames * kMixChannels), taken_(kChunkSamples) {
  worker_ = std::thread([this] { work(); });
}

RenderAhead::~RenderAhead() {
  stopping_.store(true);
  spaceMade_.fetch_add(1);
  spaceMade_.notify_one();
  worker_.join();
}

void RenderAhead::work() {
  std::vector<float> chunk(kChunkSamples);
  while (!stopping_.load()) {
    if (ring_.write_available() < kChunkSamples) {
      workerWaiting_.store(true);
      const uint32_t seen = spaceMade_.load();
      if (ring_.write_available() < kChunkSamples && !stopping_.load()) spaceMade_.wait(seen);
      workerWaiting_.store(false);
      continue;
    }
    std::fill(chunk.begin(), chunk.end(), 0.0f);
    bool ended = false;
    const size_t made = std::min(make_(chunk.data(), kChunkFrames, ended), kChunkFrames);
    ring_.push(chunk.data(), made * kMixChannels);
    if (ended) ended_.store(true, std::memory_order_release);
    framesMade_.fetch_add(1, std::memory_order_release);
    framesMade_.notify_all();
    if (ended) return;
  }
}

size_t RenderAhead::mixInto(float* mix, size_t frames) {
  size_t mixed = 0;
  while (mixed < frames) {
    const size_t wanted = std::min(frames - mixed, kChunkFrames) * kMixChannels;
    const size_t got = ring_.pop(taken_.data(), wanted);
    float* out = mix + mixed * kMixChannels;
    for (size_t i = 0; i < got; ++i) out[i] += taken_[i];
    mixed += got / kMixChannels;
    if (got < wanted) break;
  }
  if (mixed > 0) {
    spaceMade_.fetch_add(1);
    // The worker waits for room for a whole chunk: wake it only once there is.
    const size_t room = kRingFrames * kMixChannels - ring_.read_available();
    if (room >= kChunkSamples && workerWaiting_.load()) spaceMade_.notify_one();
  }
  return mixed;
}

bool RenderAhead::finished() const { return ended_.load(std::memory_order_acquire) && ring_.read_available() == 0; }

void RenderAhead::waitUntilReady(size_t frames) {
  const size_t samples = std::min(frames, kRingFrames) * kMixChannels;
  for (;;) {
    const uint32_t seen = framesMade_.load(std::memory_order_acquire);
    if (ring_.read_available() >= samples || ended_.load(std::memory_order_acquire)) return;
    framesMade_.wait(seen, std::memory_order_acquire);
  }
}

}  // namespace tl::audio
