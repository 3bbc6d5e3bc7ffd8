// Starting and stopping the configured audio driver.
#include "host/audio/audio_output.h"

#include <memory>

#include "audio/audio_mixer.h"
#include "audio/mixer.h"
#include "audio_driver.h"
#include "runtime/clock.h"

namespace tl::host {
namespace {

std::unique_ptr<AudioDriver>& theDriver() {
  static std::unique_ptr<AudioDriver> driver;
  return driver;
}

}  // namespace

bool startAudio(const runtime::RuntimeConfig& config) {
  stopAudio();
  auto& driver = theDriver();
  if (config.virtualClock()) {
    // The virtual drivers render from the clock's advance handler, which runtime::resetClock drops.
    if (!runtime::clockIsVirtual()) runtime::resetClock(true);
    driver =
        openVirtualOutput(audio::theMixer(), config.audio == runtime::AudioKind::Wav ? config.wavPath : std::string());
  } else {
    driver = loadSdlOutput(audio::theMixer());
  }
  if (!driver) return false;
  audio::attachOutput();
  return true;
}

void stopAudio() {
  audio::detachOutput();
  theDriver().reset();
}

}  // namespace tl::host
