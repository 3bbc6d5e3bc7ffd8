/*
 * Keeps the program's millisecond clock: either real time since the last reset, measured with
 * steady_clock, or a virtual count that only advanceVirtualClock moves. resetClock picks the mode
 * and clears both handlers, so handlers must be set again after each reset. The advance handler
 * runs before the milliseconds are added, so it sees the time before the step.
 */
#include "runtime/clock.h"

#include <atomic>
#include <chrono>

namespace tl::runtime {
namespace {

struct Clock {
  std::atomic<bool> isVirtual{false};  // read by the audio side and the decoding workers
  std::atomic<uint64_t> virtualMs{0};
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  AdvanceHandler advance;
  RestHandler rest;
};

Clock& theClock() {
  static Clock clock;
  return clock;
}

}  // namespace

uint64_t nowMs() {
  Clock& clock = theClock();
  // In virtual mode only the counter is read and start is ignored.
  if (clock.isVirtual) return clock.virtualMs.load();
  auto elapsed = std::chrono::steady_clock::now() - clock.start;
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

bool clockIsVirtual() { return theClock().isVirtual; }

void resetClock(bool isVirtual) {
  Clock& clock = theClock();
  clock.isVirtual = isVirtual;
  clock.virtualMs = 0;
  clock.start = std::chrono::steady_clock::now();
  clock.advance = nullptr;
  clock.rest = nullptr;
}

void setAdvanceHandler(AdvanceHandler handler) { theClock().advance = std::move(handler); }

void setRestHandler(RestHandler handler) { theClock().rest = std::move(handler); }

void virtualClockAtRest() {
  Clock& clock = theClock();
  if (clock.isVirtual && clock.rest) clock.rest();
}

void advanceVirtualClock(uint32_t ms) {
  Clock& clock = theClock();
  if (!clock.isVirtual) return;
  if (clock.advance) clock.advance(ms);
  clock.virtualMs += ms;
}

}  // namespace tl::runtime
