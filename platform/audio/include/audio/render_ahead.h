// A maker of stereo frames at the mixer's rate (a decoder, a synthesizer) run on a worker thread of
// its own, ahead of the audio thread, into a lock-free single-producer single-consumer ring. The
// audio thread only copies what is ready: it never waits, locks or allocates here.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include <boost/lockfree/spsc_queue.hpp>

namespace tl::audio {

class RenderAhead {
 public:
  // Worker side: writes up to `frames` frames into `stereo` (zeroed beforehand) and returns how
  // many it made; sets `ended` once no frame follows them. Runs on the worker only.
  using Make = std::function<size_t(float* stereo, size_t frames, bool& ended)>;

  // The worker tops the ring up whenever a chunk is free, so at least kRingFrames - kChunkFrames
  // (12,288 frames, 278 ms) are ready while it keeps up: a stall of the worker of up to 250 ms
  // does not reach the output. A large chunk wakes the worker seldom (about 11 times a second).
  static constexpr size_t kRingFrames = 16384;
  static constexpr size_t kChunkFrames = 4096;

  explicit RenderAhead(Make make);
  // Stops the worker and waits for it; the maker is destroyed with this object.
  ~RenderAhead();
  RenderAhead(const RenderAhead&) = delete;
  RenderAhead& operator=(const RenderAhead&) = delete;

  // Audio side: adds up to `frames` ready frames into `mix`; fewer when the worker is behind or at
  // the end. Returns the frames mixed.
  size_t mixInto(float* mix, size_t frames);
  // Audio side: the maker has ended and every frame it made has been taken.
  bool finished() const;
  // The reader's side, where no deadline holds (tests, benchmarks): waits until `frames` are ready
  // or the maker has ended.
  void waitUntilReady(size_t frames);

 private:
  void work();

  Make make_;
  boost::lockfree::spsc_queue<float> ring_;
  std::vector<float> taken_;  // the reader's buffer, one chunk
  std::atomic<bool> ended_{false};
  std::atomic<bool> stopping_{false};
  std::atomic<bool> workerWaiting_{false};
  std::atomic<uint32_t> spaceMade_{0};   // bumped by the reader to wake the worker
  std::atomic<uint32_t> framesMade_{0};  // bumped by the worker to wake a waiting reader
  std::thread worker_;
};

}  // namespace tl::audio
