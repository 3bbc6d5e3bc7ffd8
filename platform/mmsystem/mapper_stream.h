// One waveform block on its way to the mixer: decoded, looped and resampled a slice at a time,
// never copied whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "mapper_decode.h"
#include "mapper_resample.h"

namespace tl::mmsystem {

class BlockStream {
 public:
  // Plays `bytes` bytes at `data` `loops` times (at least once) at the mixer's rate, from the
  // block's frame `start` (counted over the loops; past the end: nothing is left to play).
  BlockStream(const WaveFormatInfo& format, const uint8_t* data, uint64_t bytes, uint64_t loops, uint64_t start = 0);
  // Adds up to `frames` stereo frames into `mix`; fewer once the block has ended. Returns the count.
  size_t render(float* mix, size_t frames);
  bool finished() const;
  // The block's frames (at its own rate, over the loops) played, and all of them.
  uint64_t position() const;
  uint64_t totalFrames() const { return totalFrames_; }

 private:
  void pull(float* stereo, size_t count);

  FrameDecoder decoder_;
  uint64_t totalFrames_;  // source frames of all loops together
  uint64_t pulled_ = 0;   // the next source frame to decode
  uint64_t start_ = 0;    // where the resampler's count starts
  std::optional<Resampler> resampler_;
};

}  // namespace tl::mmsystem
