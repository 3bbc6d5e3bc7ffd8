// The sound-card module's entry: hands out the sdl audio driver.
#include "soundcard_module.h"

namespace tl::host {
namespace {

class SdlSoundCardModule final : public SoundCardModule {
 public:
  std::unique_ptr<AudioDriver> openOutput(audio::Mixer& mixer) const override { return openSdlOutput(mixer); }
};

}  // namespace
}  // namespace tl::host

extern "C" __attribute__((visibility("default"))) void* tonlark_module(const tl::runtime::HostModuleAbi* wanted) {
  static tl::host::SdlSoundCardModule module;
  return tl::runtime::offerHostModule<tl::host::SoundCardModule>(module, *wanted);
}
