// The task's clock: virtual in scripted runs (nothing moves until it is advanced), wall time otherwise.
#pragma once

#include <cstdint>
#include <functional>

namespace tl::runtime {

// Milliseconds since the clock was reset.
uint64_t nowMs();
bool clockIsVirtual();
// Switches the clock's kind and starts it again at 0; also drops the advance and rest handlers.
void resetClock(bool isVirtual);
// The audio driver of a virtual clock renders `ms` milliseconds of output here.
using AdvanceHandler = std::function<void(uint32_t ms)>;
void setAdvanceHandler(AdvanceHandler handler);
// Virtual clock only: moves time on by `ms` (callers step by 10 ms or less) after rendering that much audio.
void advanceVirtualClock(uint32_t ms);
// The driver is also told when the clock comes to rest (a script's wait has ended), so that what
// it rendered is in its file before anything else happens.
using RestHandler = std::function<void()>;
void setRestHandler(RestHandler handler);
void virtualClockAtRest();

}  // namespace tl::runtime
