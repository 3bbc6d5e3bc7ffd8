// The tone of MessageBeep: one permanent voice of the mixer that sounds when asked.
#pragma once

#include <mutex>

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
  std::mutex mutex_;
  double frequencyHz_ = 0.0;
  size_t frame_ = 0;
  size_t length_ = 0;  // frames of the current tone; 0 when silent
  size_t played_ = 0;  // audio side: frames of the last render that carried the tone
};

}  // namespace tl::audio
