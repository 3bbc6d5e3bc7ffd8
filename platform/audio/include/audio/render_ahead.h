// A feed whose source is read on a worker thread of its own, ahead of the audio thread, into a
// lock-free single-producer single-consumer ring. The audio thread only copies what is ready: it
// never waits, locks or allocates here. The source lives and dies on the worker.
#pragma once

#include <cstddef>
#include <memory>

#include "audio/frame_feed.h"

namespace tl::audio {

class RenderAhead final : public FrameFeed {
 public:
  // The worker tops the ring up whenever a chunk is free, so at least kRingFrames - kChunkFrames
  // (12,288 frames, 278 ms) are ready while it keeps up: a stall of the worker of up to 250 ms
  // does not reach the output. A large chunk wakes the worker seldom (about 11 times a second).
  static constexpr size_t kRingFrames = 16384;
  static constexpr size_t kChunkFrames = 4096;

  explicit RenderAhead(std::unique_ptr<FrameSource> source);
  // Stops the worker and waits for it.
  ~RenderAhead() override;

  size_t mixInto(float* mix, size_t frames) override;
  bool finished() const override;
  uint64_t playEndFrame() const override;
  bool failed() const override;
  // The worker plays the source freely from the start: a halt only stops taking its frames.
  bool start() override { return true; }
  void halt() override {}
  bool soundsWhileHalted() const override { return false; }

  // The reader's side, where no deadline holds (tests, benchmarks): waits until `frames` are ready
  // or the source has ended.
  void waitUntilReady(size_t frames);

 private:
  struct Shared;
  std::unique_ptr<Shared> shared_;
};

}  // namespace tl::audio
