// The module "ffmpeg": its one entry.
#include "ffmpeg_module.h"

namespace tl::host::ffmpeg {
namespace {

// The module's one implementation. Each method forwards its arguments unchanged to the matching
// libav function declared in ffmpeg_module.h.
class LibavModule final : public FfmpegModule {
 public:
  std::unique_ptr<AudioDecoder> openAudio(const std::string& hostPath, int outputRateHz,
                                          std::string* why) const override {
    return openLibavAudio(hostPath, outputRateHz, why);
  }
  std::unique_ptr<VideoDecoder> openVideo(const std::string& hostPath, std::string* why) const override {
    return openLibavVideo(hostPath, why);
  }
  runtime::MediaTags readTags(const std::string& hostPath) const override { return readLibavTags(hostPath); }
};

}  // namespace
}  // namespace tl::host::ffmpeg

// The loader calls this with the interface it wants. `wanted` is dereferenced, so it must not be
// null. The result is whatever offerHostModule returns for the one instance and that request.
extern "C" __attribute__((visibility("default"))) void* tonlark_module(const tl::runtime::HostModuleAbi* wanted) {
  // A function-local static, built on the first call (thread-safe by C++ rules), so every call
  // offers the same object.
  static tl::host::ffmpeg::LibavModule module;
  return tl::runtime::offerHostModule<tl::host::ffmpeg::FfmpegModule>(module, *wanted);
}
