// The wave mapper's rate converter: stereo frames from any source rate to the mixer's rate, with
// exact integer time keeping. libsoxr converts (cheaper and cleaner than a filter of our own, by
// bench/resample); when its module cannot be loaded, a band-limited (Kaiser-windowed sinc)
// interpolation of our own does, so that such sound still plays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "host/resample/rate_converter.h"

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
  // Whether libsoxr converts (else the built-in filter).
  bool usesLibrary() const { return converter_ != nullptr; }

 private:
  size_t framesBefore(uint64_t end, size_t count) const;
  void advance(size_t frames);
  size_t renderConverted(float* mix, size_t count, uint64_t end, const Pull& pull);
  void buildFilter();
  size_t renderFiltered(float* mix, size_t count, uint64_t end, const Pull& pull);
  void fill(uint64_t upTo, const Pull& pull);

  uint32_t inRate_;
  uint32_t outRate_;
  bool mono_;
  uint64_t position_ = 0;  // output time = position_ + fraction_ / outRate_
  uint64_t fraction_ = 0;
  std::vector<float> pulled_;

  // libsoxr's side: pulled frames (one side only when mono) not yet taken, and its output.
  std::unique_ptr<host::resample::RateConverter> converter_;
  std::vector<float> input_;
  size_t inputStart_ = 0;
  size_t inputEnd_ = 0;
  std::vector<float> converted_;

  // The built-in filter's side.
  unsigned halfTaps_ = 0;      // input frames on each side of the output time
  unsigned phases_ = 0;        // rows of the filter table
  bool exactPhases_ = false;   // each output time falls exactly on a row
  std::vector<float> table_;   // (phases_ + 1) rows of 2 * halfTaps_ coefficients
  // Input frames from windowStart_, one array per side, so that each dot product runs over
  // contiguous samples.
  std::vector<float> left_;
  std::vector<float> right_;
  int64_t windowStart_ = 0;
  std::vector<float> blended_;
};

}  // namespace tl::mmsystem
