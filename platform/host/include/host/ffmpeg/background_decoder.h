// A decoder run on a worker thread of its own, ahead of the reader, into a ring of stereo float
// frames. The reader (the audio thread) takes what is ready and never blocks; on a clock with no
// real-time deadline it may wait for the worker instead, so that the output is the same every run.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "host/ffmpeg/audio_decoder.h"

namespace tl::host::ffmpeg {

// Single producer, single consumer; lock-free. Capacity in frames, rounded up to a power of two.
class StereoFrameRing {
 public:
  explicit StereoFrameRing(size_t capacityFrames);
  // Producer: copies up to `frames`; returns how many fitted.
  size_t write(const float* stereo, size_t frames);
  // Consumer: copies up to `frames`; returns how many were ready.
  size_t read(float* stereo, size_t frames);
  size_t readyFrames() const;
  size_t freeFrames() const;
  size_t capacityFrames() const { return mask_ + 1; }

 private:
  std::vector<float> samples_;
  size_t mask_;
  std::atomic<uint64_t> written_{0};
  std::atomic<uint64_t> taken_{0};
};

class BackgroundDecoder {
 public:
  explicit BackgroundDecoder(std::unique_ptr<AudioDecoder> decoder, size_t ringFrames = 65536);
  // Stops the worker and waits for it.
  ~BackgroundDecoder();
  BackgroundDecoder(const BackgroundDecoder&) = delete;
  BackgroundDecoder& operator=(const BackgroundDecoder&) = delete;

  // Reader: copies up to `frames` decoded frames; fewer when the worker is behind or at the end.
  size_t read(float* stereo, size_t frames);
  // Reader without a real-time deadline: waits until `frames` are ready or the stream has ended.
  void waitUntilReady(size_t frames);
  // The stream has ended and every frame of it has been read.
  bool finished() const;
  // Meaningful once finished().
  bool failed() const { return failed_.load(std::memory_order_acquire); }
  uint64_t announcedFrames() const { return announcedFrames_; }

 private:
  void decodeAhead();

  std::unique_ptr<AudioDecoder> decoder_;  // used by the worker only, after the constructor
  const uint64_t announcedFrames_;
  StereoFrameRing ring_;
  std::atomic<bool> ended_{false};
  std::atomic<bool> failed_{false};
  std::atomic<bool> stopping_{false};
  std::atomic<uint32_t> spaceMade_{0};   // bumped by the reader (and the destructor) to wake the worker
  std::atomic<uint32_t> framesMade_{0};  // bumped by the worker to wake a waiting reader
  std::thread worker_;
};

}  // namespace tl::host::ffmpeg
