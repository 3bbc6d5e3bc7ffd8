// The wave mapper's resampler with each of its converters (its own filter, which it falls back to
// when libsoxr's module cannot be loaded, and libsoxr): a tone comes out in time with the input
// (no delay, no level change, nothing added), and exactly the output frames that fall before the
// end of the sound are rendered.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "mmsystem/mapper_resample.h"
#include "runtime/host_module.h"

namespace {

constexpr uint32_t kOutRate = 44100;
constexpr double kToneHz = 1000;

struct RateCase {
  uint32_t rateHz;
  bool mono;
};

const RateCase kRates[] = {{11025, true}, {10989, true}, {22050, false}, {48000, false}, {96000, false}};

// Signal-to-error ratio in dB of the left side against the ideal tone at the output rate, away
// from the ends; and the frames rendered with `end` at the sound's length.
struct Outcome {
  double snrDb;
  size_t frames;
  uint64_t position;
  bool usedLibrary;
};

Outcome convert(const RateCase& rate, size_t blockFrames) {
  const uint64_t inFrames = rate.rateHz;  // one second
  tl::mmsystem::Resampler resampler(rate.rateHz, kOutRate, rate.mono);
  uint64_t pulled = 0;
  auto pull = [&](float* stereo, size_t count) {
    for (size_t i = 0; i < count; ++i, ++pulled) {
      const double t = static_cast<double>(pulled) / rate.rateHz;
      const float value = pulled < inFrames ? static_cast<float>(0.5 * std::sin(2 * M_PI * kToneHz * t)) : 0.0f;
      stereo[2 * i] = value;
      stereo[2 * i + 1] = value;
    }
  };
  std::vector<float> out;
  std::vector<float> block(2 * blockFrames);
  for (;;) {
    std::fill(block.begin(), block.end(), 0.0f);
    const size_t n = resampler.render(block.data(), blockFrames, inFrames, pull);
    out.insert(out.end(), block.begin(), block.begin() + static_cast<long>(2 * n));
    if (n < blockFrames) break;
  }
  double error = 0, power = 0;
  for (size_t j = kOutRate / 10; j + kOutRate / 10 < out.size() / 2; ++j) {
    const double ideal = 0.5 * std::sin(2 * M_PI * kToneHz * static_cast<double>(j) / kOutRate);
    error += (out[2 * j] - ideal) * (out[2 * j] - ideal) + (out[2 * j + 1] - ideal) * (out[2 * j + 1] - ideal);
    power += 2 * ideal * ideal;
  }
  return {10 * std::log10(power / std::max(error, 1e-30)), out.size() / 2, resampler.inputPosition(),
          resampler.usesLibrary()};
}

// The own filter first: once libsoxr's module is loaded it stays for the process.
TEST(Resampler, EachConverterKeepsTheToneInTimeAndRendersExactlyTheSoundsLength) {
  for (const bool library : {false, true}) {
    tl::runtime::setHostModuleDirectory(library ? TONLARK_MODULE_DIR : "/nonexistent");
    for (const RateCase& rate : kRates) {
      for (const size_t blockFrames : {size_t{441}, size_t{4096}}) {
        SCOPED_TRACE(std::string(library ? "libsoxr " : "own filter ") + std::to_string(rate.rateHz) + " Hz, blocks of " +
                     std::to_string(blockFrames));
        const Outcome outcome = convert(rate, blockFrames);
        EXPECT_EQ(outcome.usedLibrary, library);
        // Output frame j is at input time j * rate / 44,100: a second's worth before the end, no more.
        EXPECT_EQ(outcome.frames, size_t{kOutRate});
        EXPECT_GE(outcome.position, uint64_t{rate.rateHz});
        // A one-frame delay would leave about 17 dB; the own filter measured about 98 dB at 11,025 Hz.
        EXPECT_GT(outcome.snrDb, library ? 100.0 : 70.0);
      }
    }
  }
  tl::runtime::setHostModuleDirectory(TONLARK_MODULE_DIR);
}

}  // namespace
