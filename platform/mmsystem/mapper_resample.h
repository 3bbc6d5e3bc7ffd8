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
  // `mono`: both sides of every input frame are equal, so only one is filtered.
  Resampler(uint32_t inRateHz, uint32_t outRateHz, bool mono = false);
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
  unsigned halfTaps_;         // input frames on each side of the output time
  unsigned phases_;           // rows of the filter table
  bool exactPhases_;          // each output time falls exactly on a row
  std::vector<float> table_;  // (phases_ + 1) rows of 2 * halfTaps_ coefficients
  bool mono_;
  // Input frames from windowStart_, one array per side, so that each dot product runs over
  // contiguous samples.
  std::vector<float> left_;
  std::vector<float> right_;
  std::vector<float> pulled_;
  int64_t windowStart_;
  uint64_t position_ = 0;  // output time = position_ + fraction_ / outRate_
  uint64_t fraction_ = 0;
  std::vector<float> blended_;
};

}  // namespace tl::mmsystem
