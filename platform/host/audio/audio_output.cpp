// Starting and stopping the configured audio driver.
#include "host/audio_mixer.h"
#include "host/runtime_config.h"

namespace tl::host {

bool startAudio(const RuntimeConfig&) { return false; }
void stopAudio() {}
void playBeepTone(unsigned) {}

}  // namespace tl::host
