// The audio drivers behind startAudio: each pulls from the mixer at 44,100 Hz stereo.
#pragma once

#include <memory>
#include <string>

#include "audio/mixer.h"

namespace tl::host {

class AudioDriver {
 public:
  virtual ~AudioDriver() = default;
};

// Real output through SDL2; null when no output device can be opened. In the sound-card module.
std::unique_ptr<AudioDriver> openSdlOutput(audio::Mixer& mixer);
// The same from the sound-card module, loaded on the first call; null (and logged) when the
// module cannot be loaded.
std::unique_ptr<AudioDriver> loadSdlOutput(audio::Mixer& mixer);
// The virtual clock's driver: renders exactly what the clock advances; with a non-empty
// `capturePath` writes it to that WAVE file. Null when the file cannot be created.
std::unique_ptr<AudioDriver> openVirtualOutput(audio::Mixer& mixer, const std::string& capturePath);

}  // namespace tl::host
