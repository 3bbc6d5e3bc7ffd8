// The wave mapper's rate converter: band-limited (Kaiser-windowed sinc) interpolation of stereo
// frames from any source rate to the mixer's rate, with exact integer time keeping.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace tl::mmsystem {

class Resampler {
 public:
  Resampler(uint32_t inRateHz, uint32_t outRateHz);
  // Input frames (interleaved stereo) come from `pull`, which must fill all `count` frames
  // (silence past the end of the sound).
  using Pull = std::function<void(float* stereo, size_t count)>;
  // Adds up to `count` output frames into `mix`, stopping at the first output frame whose time
  // is at or past input frame `end`; returns the frames rendered.
  size_t render(float* mix, size_t count, uint64_t end, const Pull& pull);
  // The input frame at or before the time of the next output frame.
  uint64_t inputPosition() const { return position_; }

 private:
  void fill(uint64_t upTo, const Pull& pull);

  uint32_t inRate_;
  uint32_t outRate_;
  unsigned halfTaps_;            // input frames on each side of the output time
  unsigned phases_;              // rows of the filter table
  bool exactPhases_;             // each output time falls exactly on a row
  std::vector<float> table_;     // (phases_ + 1) rows of 2 * halfTaps_ coefficients
  std::vector<float> window_;    // input frames from windowStart_, interleaved stereo
  int64_t windowStart_;
  uint64_t position_ = 0;        // output time = position_ + fraction_ / outRate_
  uint64_t fraction_ = 0;
  std::vector<float> blended_;
};

}  // namespace tl::mmsystem
