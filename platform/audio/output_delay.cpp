#include "audio/output_delay.h"

#include <algorithm>
#include <atomic>
#include <chrono>

#include "audio/audio_mixer.h"

namespace tl::audio {
namespace {

// One report in one word, so that the audio side stores it without a lock: 16 bits of unheard
// frames (a second and a half), 16 of the period, 32 of its time.
std::atomic<uint64_t> lastReport{0};

constexpr uint32_t kMaxFrames = 0xFFFF;

uint32_t steadyMicroseconds() {
  const auto since = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::microseconds>(since).count());
}

uint64_t pack(const OutputDelayReport& report) {
  return uint64_t(std::min(report.unheardFrames, kMaxFrames)) << 48 |
         uint64_t(std::min(report.periodFrames, kMaxFrames)) << 32 | report.atUs;
}

OutputDelayReport unpack(uint64_t word) {
  return {uint32_t(word >> 48), uint32_t(word >> 32) & kMaxFrames, uint32_t(word)};
}

}  // namespace

uint32_t unheardFramesAfter(const OutputDelayReport& report, uint32_t elapsedUs) {
  const uint64_t played = std::min<uint64_t>(uint64_t(elapsedUs) * kMixRateHz / 1000000, report.periodFrames);
  return report.unheardFrames - static_cast<uint32_t>(std::min<uint64_t>(played, report.unheardFrames));
}

void reportOutputDelay(uint32_t unheardFrames, uint32_t periodFrames) {
  lastReport.store(pack({unheardFrames, periodFrames, steadyMicroseconds()}), std::memory_order_release);
}

void clearOutputDelay() { lastReport.store(0, std::memory_order_release); }

uint32_t outputDelayFrames() {
  const OutputDelayReport report = unpack(lastReport.load(std::memory_order_acquire));
  if (report.unheardFrames == 0) return 0;
  return unheardFramesAfter(report, steadyMicroseconds() - report.atUs);
}

}  // namespace tl::audio
