#include "audio/mixer.h"

#include <algorithm>

namespace tl::audio {

void Mixer::addSource(std::shared_ptr<AudioSource> source) {
  if (!source) return;
  {
    std::lock_guard lock(mutex_);
    sources_.push_back(std::move(source));
  }
  wake();
}

void Mixer::removeSource(const AudioSource* source) {
  std::shared_ptr<AudioSource> removed;  // destroyed after the lock is released
  std::lock_guard lock(mutex_);
  auto it = std::find_if(sources_.begin(), sources_.end(), [&](const auto& s) { return s.get() == source; });
  if (it == sources_.end()) return;
  removed = std::move(*it);
  sources_.erase(it);
}

void Mixer::wake() {
  if (wakeHandler_) wakeHandler_();
}

void Mixer::setWakeHandler(std::function<void()> handler) { wakeHandler_ = std::move(handler); }

size_t Mixer::mix(float* out, size_t frames) {
  std::fill(out, out + frames * kMixChannels, 0.0f);
  size_t played = 0;
  std::lock_guard lock(mutex_);
  for (const auto& source : sources_) {
    source->render(out, frames);
    played = std::max(played, std::min(frames, source->framesPlayed(frames)));
  }
  return played;
}

Mixer& theMixer() {
  static Mixer mixer;
  return mixer;
}

AudioMixer& audioMixer() { return theMixer(); }

}  // namespace tl::audio
