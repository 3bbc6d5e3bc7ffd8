// One chunk of decoded stereo frames that a decoder fills and reads out across its callers' reads,
// filling it again whenever it runs dry. Header-only, so a decoder module needs nothing linked.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

namespace tl::audio {

class StereoChunk {
 public:
  explicit StereoChunk(size_t capacityFrames) : samples_(capacityFrames * 2) {}

  // Where the decoder writes the next chunk, interleaved left, right: capacityFrames() frames.
  float* data() { return samples_.data(); }
  size_t capacityFrames() const { return samples_.size() / 2; }
  // The decoder has written `frames` frames; reading starts again at the first.
  void filled(size_t frames) {
    frames_ = frames;
    read_ = 0;
  }
  // Every frame of the chunk has been read.
  bool drained() const { return read_ == frames_; }

  // Copies up to `frames` frames into `stereo`, calling `refill` (which calls filled() and returns
  // true, or returns false at the end of the stream) each time the chunk is drained. Returns the
  // frames copied: fewer only at the end.
  template <typename Refill>
  size_t read(float* stereo, size_t frames, Refill&& refill) {
    size_t done = 0;
    while (done < frames) {
      if (drained() && !refill()) break;
      size_t count = std::min(frames - done, frames_ - read_);
      std::memcpy(stereo + done * 2, samples_.data() + read_ * 2, count * 2 * sizeof(float));
      read_ += count;
      done += count;
    }
    return done;
  }

 private:
  std::vector<float> samples_;
  size_t frames_ = 0;  // frames in the chunk
  size_t read_ = 0;    // of which already read
};

}  // namespace tl::audio
