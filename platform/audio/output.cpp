// The attached output and the beep voice that lives while it is attached.
#include <atomic>
#include <memory>

#include "audio/mixer.h"
#include "beep.h"

namespace tl::audio {
namespace {

struct Output {
  std::atomic<bool> attached{false};
  std::shared_ptr<Beeper> beeper = std::make_shared<Beeper>();
};

Output& theOutput() {
  static Output output;
  return output;
}

}  // namespace

bool audioOutputOpen() { return theOutput().attached.load(); }

void attachOutput() {
  detachOutput();
  theMixer().addSource(theOutput().beeper);
  theOutput().attached = true;
}

void detachOutput() {
  theOutput().attached = false;
  theMixer().removeSource(theOutput().beeper.get());
}

void playBeepTone(unsigned type) {
  if (!audioOutputOpen()) return;
  theOutput().beeper->beep(type);
  theMixer().wake();
}

}  // namespace tl::audio
