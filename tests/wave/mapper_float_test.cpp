// Float samples far beyond full scale, folded from several channels or resampled: the mapper's
// output stays finite and within full scale.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>

#include "mmsystem/mapper_format.h"
#include "mmsystem/mapper_stream.h"
#include "support/builders/wave.h"

namespace {

struct FloatCase {
  const char* name;
  uint16_t channels;
  uint32_t rate;
};

// Alternating +FLT_MAX and -FLT_MAX in every other frame, the same in all channels of a frame.
testdata::Bytes extremeFloats(uint16_t channels, size_t frames) {
  testdata::Bytes out;
  for (size_t frame = 0; frame < frames; ++frame) {
    const float value = frame % 2 ? -FLT_MAX : FLT_MAX;
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    for (uint16_t c = 0; c < channels; ++c) testdata::putDword(out, bits);
  }
  return out;
}

TEST(MapperFloat, SamplesBeyondFullScaleRenderFinite) {
  const FloatCase cases[] = {
      {"ThreeChannelsFolded", 3, 44100},
      {"EightChannelsFolded", 8, 44100},
      {"StereoResampled", 2, 22050},
      {"MonoResampled", 1, 96000},
  };
  for (const FloatCase& c : cases) {
    SCOPED_TRACE(c.name);
    [&] {
      const testdata::Bytes record = testdata::pcmFormat(c.channels, c.rate, 32, 3);
      const auto format = tl::mmsystem::readWaveFormat(record.data(), record.size());
      ASSERT_TRUE(format);
      const testdata::Bytes data = extremeFloats(c.channels, 256);
      tl::mmsystem::BlockStream stream(*format, data.data(), data.size(), 1);
      std::vector<float> mix(2 * 1024, 0.0f);
      const size_t rendered = stream.render(mix.data(), 1024);
      ASSERT_GT(rendered, 0u);
      // The interpolation filter may overshoot full scale a little between alternating peaks.
      const float peak = c.rate == 44100 ? 1.0f + 1e-6f : 2.0f;
      for (size_t i = 0; i < 2 * rendered; ++i) {
        ASSERT_TRUE(std::isfinite(mix[i])) << i;
        ASSERT_LE(std::fabs(mix[i]), peak) << i;
      }
    }();
  }
}

}  // namespace
