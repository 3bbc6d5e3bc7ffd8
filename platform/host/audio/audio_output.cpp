// Starting and stopping the configured audio driver.
#include "host/audio/audio_output.h"

#include <memory>

#include "host/audio/audio_driver.h"
#include "host/audio/beep.h"
#include "host/audio/mixer.h"
#include "host/audio_mixer.h"
#include "host/clock.h"
#include "host/runtime_config.h"

namespace tl::host {
namespace {

struct AudioOutput {
  std::unique_ptr<AudioDriver> driver;
  std::shared_ptr<Beeper> beeper = std::make_shared<Beeper>();
};

AudioOutput& theOutput() {
  static AudioOutput output;
  return output;
}

}  // namespace

bool startAudio(const RuntimeConfig& config) {
  stopAudio();
  AudioOutput& output = theOutput();
  if (config.virtualClock()) {
    // The virtual drivers render from the clock's advance handler, which resetClock drops.
    if (!clockIsVirtual()) resetClock(true);
    output.driver = openVirtualOutput(theMixer(), config.audio == AudioKind::Wav ? config.wavPath : std::string());
  } else {
    output.driver = openSdlOutput(theMixer());
  }
  if (!output.driver) return false;
  theMixer().addSource(output.beeper);
  return true;
}

void stopAudio() {
  AudioOutput& output = theOutput();
  theMixer().removeSource(output.beeper.get());
  output.driver.reset();
}

bool audioOutputOpen() { return theOutput().driver != nullptr; }

void playBeepTone(unsigned type) {
  if (audioOutputOpen()) theOutput().beeper->beep(type);
}

}  // namespace tl::host
