// The tone of MessageBeep: one permanent voice of the mixer that sounds when asked.
#pragma once

#include <atomic>
#include <cstdint>

#include "audio/audio_mixer.h"

namespace tl::audio {

class Beeper final : public AudioSource {
 public:
  // Program side: starts a short tone whose pitch follows the beep type (a new beep restarts it).
  void beep(unsigned type);
  // Audio side.
  void render(float* mix, size_t frames) override;
  size_t framesPlayed(size_t frames) const override;

 private:
  static constexpr uint32_t kRequested = 0x10000;  // above every beep type
  std::atomic<uint32_t> request_{0};  // the latest beep asked for, with kRequested; 0 when none waits
  // Audio side.
  double frequencyHz_ = 0.0;
  size_t frame_ = 0;
  size_t length_ = 0;  // frames of the current tone; 0 when silent
  size_t played_ = 0;  // audio side: frames of the last render that carried the tone
};

}  // namespace tl::audio
