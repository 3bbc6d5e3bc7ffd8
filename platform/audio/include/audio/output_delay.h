// How far the sound heard lags behind the sound mixed, as the real-time output last said: the
// frames it has mixed ahead of the sound card and those the card still holds. A clip's pictures
// take it off the sound played, so that each picture is shown when its sound is heard. Without a
// report (the virtual clock, no device open) nothing lags.
#pragma once

#include <cstdint>

namespace tl::audio {

// One report: at `atUs` (steady clock, microseconds, wrapping), `unheardFrames` mixed frames were
// still to be heard, and the card was about to play them at the mixer's rate for at least
// `periodFrames` before it asked for more.
struct OutputDelayReport {
  uint32_t unheardFrames = 0;
  uint32_t periodFrames = 0;
  uint32_t atUs = 0;
};

// What is still to be heard `elapsedUs` after `report`: the card plays on through its period,
// and no further, until it reports again.
uint32_t unheardFramesAfter(const OutputDelayReport& report, uint32_t elapsedUs);

// Audio side, as each period goes to the card.
void reportOutputDelay(uint32_t unheardFrames, uint32_t periodFrames);
// The card closed: nothing is left to hear.
void clearOutputDelay();
// Any thread: the mixed frames not yet heard now.
uint32_t outputDelayFrames();

}  // namespace tl::audio
