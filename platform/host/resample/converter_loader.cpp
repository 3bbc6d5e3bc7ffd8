// The program's side of the rate converter: libsoxr's module is loaded at the first use.
#include "host/resample/rate_converter.h"
#include "runtime/host_module.h"

namespace tl::host::resample {

std::unique_ptr<RateConverter> RateConverter::create(uint32_t inRateHz, uint32_t outRateHz, unsigned channels,
                                                     std::string* why) {
  const RateConverterLibrary* library = runtime::hostModule<RateConverterLibrary>(why);
  return library ? library->create(inRateHz, outRateHz, channels, why) : nullptr;
}

}  // namespace tl::host::resample
