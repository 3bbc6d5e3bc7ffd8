// Sample-rate conversion by libsoxr (the converter sox uses), at its high quality, in the module
// "resample" (tonlark-resample.so), loaded when the first sound needs another rate: a session that
// plays only sound at the mixer's rate never maps it. Input and output are interleaved float
// frames; the output is aligned with the input (the filter's delay taken out).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "runtime/host_module_abi.h"

namespace tl::host::resample {

// Not thread-safe: its owner serialises every call.
class RateConverter {
 public:
  // Null when the module cannot be loaded or libsoxr refuses the rates; `why` says which.
  static std::unique_ptr<RateConverter> create(uint32_t inRateHz, uint32_t outRateHz, unsigned channels,
                                               std::string* why = nullptr);
  virtual ~RateConverter() = default;

  // Takes input from `in` (`inFrames` frames; `used` tells how many it took) and writes up to
  // `outFrames` frames to `out`; returns the frames written. Fewer come out only while the
  // filter still waits for input.
  virtual size_t process(const float* in, size_t inFrames, size_t& used, float* out, size_t outFrames) = 0;
};

// What the module offers.
class RateConverterLibrary {
 public:
  static constexpr runtime::HostModuleAbi kAbi{"resample", 1, "the rate converter's module"};

  // Null when libsoxr refuses the rates, with its reason in `why`.
  virtual std::unique_ptr<RateConverter> create(uint32_t inRateHz, uint32_t outRateHz, unsigned channels,
                                                std::string* why) const = 0;

 protected:
  ~RateConverterLibrary() = default;
};

}  // namespace tl::host::resample
