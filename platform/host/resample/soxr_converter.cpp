// The module "resample": libsoxr behind the rate converter's interface.
#include <soxr.h>

#include "host/resample/rate_converter.h"

namespace tl::host::resample {
namespace {

// Owns the soxr_t and deletes it with itself, which is why copying is deleted.
class SoxrConverter final : public RateConverter {
 public:
  explicit SoxrConverter(soxr_t soxr) : soxr_(soxr) {}
  ~SoxrConverter() override { soxr_delete(soxr_); }
  SoxrConverter(const SoxrConverter&) = delete;
  SoxrConverter& operator=(const SoxrConverter&) = delete;

  size_t process(const float* in, size_t inFrames, size_t& used, float* out, size_t outFrames) override {
    size_t written = 0;
    used = 0;
    // Any error from soxr_process gives 0 written frames; `used` holds whatever soxr_process set.
    if (soxr_process(soxr_, in, inFrames, &used, out, outFrames, &written) != nullptr) return 0;
    return written;
  }

 private:
  soxr_t soxr_;
};

class SoxrLibrary final : public RateConverterLibrary {
 public:
  std::unique_ptr<RateConverter> create(uint32_t inRateHz, uint32_t outRateHz, unsigned channels,
                                        std::string* why) const override {
    // Interleaved 32-bit float samples, both in and out.
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    // High quality, with no extra flags.
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);  // on the caller's thread only
    soxr_error_t error = nullptr;
    soxr_t soxr = soxr_create(inRateHz, outRateHz, channels, &error, &io, &quality, &runtime);
    if (!soxr) {
      // Uses libsoxr's own message, or a fixed one when it gives none.
      if (why) *why = std::string("libsoxr: ") + (error ? error : "cannot convert these rates");
      return nullptr;
    }
    return std::make_unique<SoxrConverter>(soxr);
  }
};

}  // namespace
}  // namespace tl::host::resample

// Exported unmangled for the module loader. The static library lives for the whole process.
extern "C" __attribute__((visibility("default"))) void* tonlark_module(const tl::runtime::HostModuleAbi* wanted) {
  static tl::host::resample::SoxrLibrary library;
  return tl::runtime::offerHostModule<tl::host::resample::RateConverterLibrary>(library, *wanted);
}
