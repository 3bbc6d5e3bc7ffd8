#include "mmsystem/mapper_resample.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace tl::mmsystem {
namespace {

constexpr unsigned kHalfTapsAtUnity = 32;
constexpr double kCutoff = 0.93;       // of the lower Nyquist frequency
constexpr double kKaiserBeta = 8.0;    // about -80 dB stop band
constexpr unsigned kInterpolatedPhases = 512;
constexpr uint64_t kMaxExactTable = 1u << 20;

double besselI0(double x) {
  double sum = 1.0, term = 1.0;
  for (int k = 1; k < 40; ++k) {
    term *= (x / (2.0 * k)) * (x / (2.0 * k));
    sum += term;
  }
  return sum;
}

}  // namespace

Resampler::Resampler(uint32_t inRateHz, uint32_t outRateHz) : inRate_(inRateHz), outRate_(outRateHz) {
  const double ratio = std::min(1.0, static_cast<double>(outRateHz) / inRateHz);
  const double cutoff = kCutoff * ratio;
  halfTaps_ = static_cast<unsigned>(std::ceil(kHalfTapsAtUnity / ratio));
  const uint64_t exactRows = outRateHz / std::gcd(inRateHz, outRateHz);
  exactPhases_ = exactRows * 2 * halfTaps_ <= kMaxExactTable;
  phases_ = exactPhases_ ? static_cast<unsigned>(exactRows) : kInterpolatedPhases;
  const unsigned taps = 2 * halfTaps_;
  table_.resize(static_cast<size_t>(phases_ + 1) * taps);
  const double norm = besselI0(kKaiserBeta);
  for (unsigned row = 0; row <= phases_; ++row) {
    const double phase = static_cast<double>(row) / phases_;
    for (unsigned m = 0; m < taps; ++m) {
      // Distance in input frames from the output time to input frame (position - halfTaps + 1 + m).
      const double t = phase + halfTaps_ - 1.0 - m;
      const double x = t / halfTaps_;
      const double window = std::abs(x) >= 1.0 ? 0.0 : besselI0(kKaiserBeta * std::sqrt(1.0 - x * x)) / norm;
      const double arg = M_PI * cutoff * t;
      const double sinc = t == 0.0 ? 1.0 : std::sin(arg) / arg;
      table_[row * taps + m] = static_cast<float>(cutoff * sinc * window);
    }
  }
  blended_.resize(taps);
  // The frames before the sound's start are silence.
  windowStart_ = -static_cast<int64_t>(halfTaps_) + 1;
  window_.assign(2 * (halfTaps_ - 1), 0.0f);
}

void Resampler::fill(uint64_t upTo, const Pull& pull) {
  const int64_t have = windowStart_ + static_cast<int64_t>(window_.size() / 2);
  if (static_cast<int64_t>(upTo) < have) return;
  // Drop what no output frame needs any more, then pull a generous chunk.
  const int64_t keepFrom = static_cast<int64_t>(position_) - halfTaps_ + 1;
  if (keepFrom > windowStart_) {
    window_.erase(window_.begin(), window_.begin() + 2 * (keepFrom - windowStart_));
    windowStart_ = keepFrom;
  }
  const size_t wanted = static_cast<size_t>(static_cast<int64_t>(upTo) + 1 - have) + 256;
  const size_t old = window_.size();
  window_.resize(old + 2 * wanted);
  pull(window_.data() + old, wanted);
}

size_t Resampler::render(float* mix, size_t count, uint64_t end, const Pull& pull) {
  const unsigned taps = 2 * halfTaps_;
  size_t k = 0;
  for (; k < count && position_ < end; ++k) {
    fill(position_ + halfTaps_, pull);
    const float* coefficients;
    if (exactPhases_) {
      coefficients = table_.data() + fraction_ * phases_ / outRate_ * taps;
    } else {
      const double where = static_cast<double>(fraction_) * phases_ / outRate_;
      const unsigned row = static_cast<unsigned>(where);
      const float blend = static_cast<float>(where - row);
      const float* a = table_.data() + row * taps;
      const float* b = a + taps;
      for (unsigned m = 0; m < taps; ++m) blended_[m] = a[m] + blend * (b[m] - a[m]);
      coefficients = blended_.data();
    }
    const float* x = window_.data() + 2 * (static_cast<int64_t>(position_) - halfTaps_ + 1 - windowStart_);
    float left = 0.0f, right = 0.0f;
    for (unsigned m = 0; m < taps; ++m) {
      left += coefficients[m] * x[2 * m];
      right += coefficients[m] * x[2 * m + 1];
    }
    mix[2 * k] += left;
    mix[2 * k + 1] += right;
    fraction_ += inRate_;
    position_ += fraction_ / outRate_;
    fraction_ %= outRate_;
  }
  return k;
}

}  // namespace tl::mmsystem
