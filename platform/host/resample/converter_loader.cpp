// The program's side of the rate converter: libsoxr's module is loaded at the first use.
#include "host/resample/rate_converter.h"
#include "runtime/host_module.h"

namespace tl::host::resample {

std::unique_ptr<RateConverter> RateConverter::create(uint32_t inRateHz, uint32_t outRateHz, unsigned channels,
                                                     std::string* why) {
  auto entry = reinterpret_cast<RateConverterLibraryEntry>(
      runtime::hostModuleEntry(kRateConverterLibraryName, kRateConverterLibraryEntry));
  const RateConverterLibrary* library = entry ? entry() : nullptr;
  if (!library) {
    if (why) *why = "the rate converter's module cannot be loaded";
    return nullptr;
  }
  return std::unique_ptr<RateConverter>(library->create(inRateHz, outRateHz, channels, why));
}

}  // namespace tl::host::resample
