// A program far behind its audio side: the completion queue filled to the brim with completions
// that only count their deliveries, for tests of what a device does while there is no room.
#pragma once

#include <cstddef>

#include "audio/completions.h"

namespace tl::test {

// How many of the completions that fillCompletionQueue raised have been delivered.
inline int gFillerDeliveries = 0;

// Audio side: raises as many completions as the queue holds; the count of their deliveries starts
// again from 0.
inline void fillCompletionQueue() {
  gFillerDeliveries = 0;
  for (size_t i = 0; i < audio::kCompletionCapacity; ++i)
    audio::raiseCompletion({[](const audio::Completion&) { ++gFillerDeliveries; }});
}

}  // namespace tl::test
