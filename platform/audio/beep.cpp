/*
 * Gives MessageBeep a tone through the mixer. beep() on the program's thread only stores the
 * newest request in the atomic request_. render() on the audio thread takes that request, restarts
 * the tone, and adds a faded sine to both channels. The number of frames that carried the tone is
 * kept for framesPlayed().
 */
#include "beep.h"

#include <algorithm>
#include <cmath>

namespace tl::audio {
namespace {

constexpr double kToneSeconds = 0.15;
constexpr double kFadeSeconds = 0.005;
constexpr float kLevel = 0.25f;

double frequencyFor(unsigned type) {
  switch (type & 0xF0) {
    case 0x10:
      return 440.0;  // hand
    case 0x20:
      return 660.0;  // question
    case 0x30:
      return 880.0;  // exclamation
    case 0x40:
      return 1047.0;  // asterisk
    default:
      return 750.0;
  }
}

}  // namespace

void Beeper::beep(unsigned type) { request_.store(kRequested | type, std::memory_order_release); }

void Beeper::render(float* mix, size_t frames) {
  // Exchanging with 0 takes only the newest beep. Because of kRequested, a beep type of 0 still
  // makes a nonzero request that restarts the tone.
  if (const uint32_t request = request_.exchange(0, std::memory_order_acq_rel)) {
    frequencyHz_ = frequencyFor(request & ~kRequested);
    frame_ = 0;
    // 0.15 s at 44100 Hz gives 6615 frames, and the fade is 220.5 frames at each end.
    length_ = static_cast<size_t>(kToneSeconds * kMixRateHz);
  }
  const double fadeFrames = kFadeSeconds * kMixRateHz;
  played_ = length_ > frame_ ? std::min(frames, length_ - frame_) : 0;
  for (size_t i = 0; i < frames && frame_ < length_; ++i, ++frame_) {
    const auto done = static_cast<double>(frame_), left = static_cast<double>(length_ - frame_);
    const double envelope = std::min({1.0, done / fadeFrames, left / fadeFrames});
    const float value = kLevel * static_cast<float>(envelope * std::sin(2.0 * M_PI * frequencyHz_ * done / kMixRateHz));
    mix[2 * i] += value;
    mix[2 * i + 1] += value;
  }
  // Clearing length_ makes later renders report 0 frames played until the next beep.
  if (frame_ >= length_) length_ = 0;
}

size_t Beeper::framesPlayed(size_t) const { return played_; }

}  // namespace tl::audio
