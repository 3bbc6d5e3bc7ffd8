// The program's side of the sdl audio driver: its module is loaded when a sound card is to be used.
#include "runtime/host_module.h"
#include "soundcard_module.h"

namespace tl::host {

std::unique_ptr<AudioDriver> loadSdlOutput(audio::Mixer& mixer) {
  const auto* module = runtime::hostModule<SoundCardModule>();
  return module ? module->openOutput(mixer) : nullptr;
}

}  // namespace tl::host
