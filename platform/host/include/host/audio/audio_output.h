// The audio output drivers of the host: SDL2's sound card, or the virtual clock's null and wav:.
#pragma once

#include "runtime/runtime_config.h"

namespace tl::host {

// Opens the configured output driver and attaches it to the task's mixer. False when the driver
// cannot be opened; the mixer then still exists and waveOutOpen fails.
bool startAudio(const runtime::RuntimeConfig& config);
// Finishes the capture file (wav:) and closes the driver.
void stopAudio();

}  // namespace tl::host
