// What the sound-card module (tonlark-soundcard.so) offers: the sdl audio driver, so that only a
// run that plays to a sound card maps SDL. Like the display module it is the driver's own code
// and calls the mixer, the completion queue and the event log of the player that loads it.
#pragma once

#include <memory>

#include "audio/mixer.h"
#include "audio_driver.h"
#include "runtime/host_module_abi.h"

namespace tl::host {

class SoundCardModule {
 public:
  static constexpr runtime::HostModuleAbi kAbi{"soundcard", 1, "the sound-card module"};

  // As openSdlOutput: null when no output device can be opened.
  virtual std::unique_ptr<AudioDriver> openOutput(audio::Mixer& mixer) const = 0;

 protected:
  ~SoundCardModule() = default;
};

}  // namespace tl::host
