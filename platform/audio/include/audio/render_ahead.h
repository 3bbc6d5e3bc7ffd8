// A feed whose source is read on a worker thread of its own, ahead of the audio thread, into a
// lock-free single-producer single-consumer ring. The audio thread only copies what is ready: it
// never waits, locks or allocates here. The source lives and dies on the worker.
#pragma once

#include <atomic>
#include <chrono>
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

  // A play whose worker has given no frame for runtime::workerStallLimit(), the ring empty, ends
  // failed: a decoder that hangs (a library call that never returns) fails its file instead of
  // playing silence.
  explicit RenderAhead(std::unique_ptr<FrameSource> source);
  // Stops the worker and waits for it a little: a worker that does not return in time (its
  // decoder hangs) is left to end by itself, and frees the source then.
  ~RenderAhead() override;

  size_t mixInto(float* mix, size_t frames) override;
  bool finished() const override;
  uint64_t playEndFrame() const override;
  bool failed() const override;
  // The worker plays the source freely from the start: a halt only stops taking its frames.
  bool start() override;
  void halt() override {}
  bool soundsWhileHalted() const override { return false; }
  // Hands the seek to the worker, which takes it between chunks; until it has, nothing is mixed
  // (silence) and the play's end is unknown, and then what it had read before is dropped. A
  // worker that does not answer within the stall limit has hung: the play ends failed.
  bool seek(uint64_t frame) override;
  bool canSeek() const override { return canSeek_; }
  uint64_t framesMixed() const override { return seeking_ ? seekTarget_ : mixedFrames_; }

  // The reader's side, where no deadline holds (tests, benchmarks): waits until `frames` are ready
  // or the source has ended.
  void waitUntilReady(size_t frames);

 private:
  // The reader's side: true once the worker has given nothing for the stall limit.
  bool stalledNow(size_t mixed);
  // The reader's side: false while the worker has not yet taken the seek asked last; once it has,
  // drops what it had read before (when it could seek) and moves the count to the target.
  bool seekSettled();

  const bool canSeek_;
  struct Shared;
  std::shared_ptr<Shared> shared_;
  // The audio side's alone (a seek comes from the reader's side, under the same lock).
  uint64_t mixedFrames_ = 0;
  uint64_t samplesTaken_ = 0;  // popped from the ring, dropped ones included
  uint32_t seekAsked_ = 0;     // the generation of the last seek handed to the worker
  bool seeking_ = false;       // the worker has not answered it yet
  uint64_t seekTarget_ = 0;
  bool starving_ = false;  // the last mixes found the ring empty, since starvedSince_
  std::chrono::steady_clock::time_point starvedSince_;
  // Set by a play's start, so that the time halted does not count as a stall.
  std::atomic<bool> watchRestarted_{false};
  // The frames mixed when the worker was found stalled; kUnknown until then.
  std::atomic<uint64_t> stalledAt_{kUnknown};
};

}  // namespace tl::audio
