#include "mapper_resample.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

namespace tl::mmsystem {
namespace {

constexpr unsigned kHalfTapsAtUnity = 32;
constexpr double kCutoff = 0.93;     // of the lower Nyquist frequency
constexpr double kKaiserBeta = 8.0;  // about -80 dB stop band
constexpr unsigned kInterpolatedPhases = 512;
constexpr uint64_t kMaxExactTable = 1u << 17;  // coefficients; beyond it rows are interpolated
constexpr size_t kPullFrames = 256;            // input frames pulled at a time for libsoxr
constexpr size_t kConvertedFrames = 512;       // output frames asked of libsoxr at a time
// Input frames that one render of 512 output frames pulls from a source of up to 176.4 kHz,
// with fill()'s margin.
constexpr size_t kReservedPullFrames = 2048 + 256;

double besselI0(double x) {
  double sum = 1.0, term = 1.0;
  for (int k = 1; k < 40; ++k) {
    term *= (x / (2.0 * k)) * (x / (2.0 * k));
    sum += term;
  }
  return sum;
}

// Four lanes of four partial sums each (GCC and Clang vector types), then the rest one by one.
float dot(const float* a, const float* b, unsigned count) {
  using Lanes = float __attribute__((vector_size(16)));
  Lanes sum0{}, sum1{}, sum2{}, sum3{};
  unsigned i = 0;
  for (; i + 16 <= count; i += 16) {
    Lanes a0, a1, a2, a3, b0, b1, b2, b3;
    std::memcpy(&a0, a + i, 16);
    std::memcpy(&a1, a + i + 4, 16);
    std::memcpy(&a2, a + i + 8, 16);
    std::memcpy(&a3, a + i + 12, 16);
    std::memcpy(&b0, b + i, 16);
    std::memcpy(&b1, b + i + 4, 16);
    std::memcpy(&b2, b + i + 8, 16);
    std::memcpy(&b3, b + i + 12, 16);
    sum0 += a0 * b0;
    sum1 += a1 * b1;
    sum2 += a2 * b2;
    sum3 += a3 * b3;
  }
  const Lanes total = (sum0 + sum1) + (sum2 + sum3);
  float sum = (total[0] + total[1]) + (total[2] + total[3]);
  for (; i < count; ++i) sum += a[i] * b[i];
  return sum;
}

}  // namespace

Resampler::Resampler(uint32_t inRateHz, uint32_t outRateHz, bool mono)
    : inRate_(inRateHz), outRate_(outRateHz), mono_(mono) {
  const unsigned channels = mono ? 1 : 2;
  converter_ = host::resample::RateConverter::create(inRateHz, outRateHz, channels);
  if (!converter_) {
    buildFilter();
    return;
  }
  pulled_.resize(2 * kPullFrames);
  input_.resize(channels * kPullFrames);
  converted_.resize(channels * kConvertedFrames);
}

size_t Resampler::render(float* mix, size_t count, uint64_t end, const Pull& pull) {
  return converter_ ? renderConverted(mix, count, end, pull) : renderFiltered(mix, count, end, pull);
}

// How many of the next `count` output frames fall before input frame `end`: output frame j from
// here is at position_ + (fraction_ + j * inRate_) / outRate_.
size_t Resampler::framesBefore(uint64_t end, size_t count) const {
  if (position_ >= end) return 0;
  const unsigned __int128 room = static_cast<unsigned __int128>(end - position_) * outRate_ - fraction_;
  const unsigned __int128 frames = (room + inRate_ - 1) / inRate_;
  return frames < count ? static_cast<size_t>(frames) : count;
}

void Resampler::advance(size_t frames) {
  fraction_ += static_cast<uint64_t>(frames) * inRate_;
  position_ += fraction_ / outRate_;
  fraction_ %= outRate_;
}

size_t Resampler::renderConverted(float* mix, size_t count, uint64_t end, const Pull& pull) {
  const size_t channels = mono_ ? 1 : 2;
  const size_t frames = framesBefore(end, count);
  for (size_t done = 0; done < frames;) {
    if (inputStart_ == inputEnd_) {
      pull(pulled_.data(), kPullFrames);
      for (size_t i = 0; i < kPullFrames; ++i)
        for (size_t c = 0; c < channels; ++c) input_[i * channels + c] = pulled_[2 * i + c];
      inputStart_ = 0;
      inputEnd_ = kPullFrames;
    }
    size_t used = 0;
    const size_t got = converter_->process(input_.data() + inputStart_ * channels, inputEnd_ - inputStart_, used,
                                           converted_.data(), std::min(frames - done, kConvertedFrames));
    inputStart_ += used;
    for (size_t k = 0; k < got; ++k) {
      mix[2 * (done + k)] += converted_[k * channels];
      mix[2 * (done + k) + 1] += converted_[k * channels + channels - 1];
    }
    done += got;
    if (got == 0 && used == 0) break;  // libsoxr failed: the rest stays silent, the time still runs
  }
  advance(frames);
  return frames;
}

void Resampler::buildFilter() {
  const double ratio = std::min(1.0, static_cast<double>(outRate_) / inRate_);
  const double cutoff = kCutoff * ratio;
  halfTaps_ = static_cast<unsigned>(std::ceil(kHalfTapsAtUnity / ratio));
  const uint64_t exactRows = outRate_ / std::gcd(inRate_, outRate_);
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
  left_.assign(halfTaps_ - 1, 0.0f);
  right_.assign(halfTaps_ - 1, 0.0f);
  // Room for what one render of an output period pulls, so that the audio thread does not grow
  // these vectors as it plays.
  left_.reserve(2 * halfTaps_ + kReservedPullFrames);
  right_.reserve(2 * halfTaps_ + kReservedPullFrames);
  pulled_.reserve(2 * kReservedPullFrames);
}

void Resampler::fill(uint64_t upTo, const Pull& pull) {
  const int64_t have = windowStart_ + static_cast<int64_t>(left_.size());
  if (static_cast<int64_t>(upTo) < have) return;
  // Drop what no output frame needs any more, then pull a generous chunk.
  const int64_t keepFrom = static_cast<int64_t>(position_) - halfTaps_ + 1;
  if (keepFrom > windowStart_) {
    left_.erase(left_.begin(), left_.begin() + (keepFrom - windowStart_));
    right_.erase(right_.begin(), right_.begin() + (keepFrom - windowStart_));
    windowStart_ = keepFrom;
  }
  const size_t wanted = static_cast<size_t>(static_cast<int64_t>(upTo) + 1 - have) + 256;
  pulled_.resize(2 * wanted);
  pull(pulled_.data(), wanted);
  for (size_t i = 0; i < wanted; ++i) {
    left_.push_back(pulled_[2 * i]);
    right_.push_back(pulled_[2 * i + 1]);
  }
}

size_t Resampler::renderFiltered(float* mix, size_t count, uint64_t end, const Pull& pull) {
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
    const size_t offset = static_cast<size_t>(static_cast<int64_t>(position_) - halfTaps_ + 1 - windowStart_);
    const float left = dot(coefficients, left_.data() + offset, taps);
    mix[2 * k] += left;
    mix[2 * k + 1] += mono_ ? left : dot(coefficients, right_.data() + offset, taps);
    fraction_ += inRate_;
    position_ += fraction_ / outRate_;
    fraction_ %= outRate_;
  }
  return k;
}

}  // namespace tl::mmsystem
