#include "audio/mixer.h"

#include <algorithm>

namespace tl::audio {

void Mixer::addSource(std::shared_ptr<AudioSource> source) {
  if (!source) return;
  {
    std::lock_guard edit(editMutex_);
    std::vector<std::shared_ptr<AudioSource>> next = sources_;
    next.push_back(std::move(source));
    publish(next);
  }
  wake();
}

void Mixer::removeSource(const AudioSource* source) {
  std::lock_guard edit(editMutex_);
  std::vector<std::shared_ptr<AudioSource>> next = sources_;  // the removed one goes with it, after the swap
  auto it = std::find_if(next.begin(), next.end(), [&](const auto& s) { return s.get() == source; });
  if (it == next.end()) return;
  next.erase(it);
  publish(next);
}

void Mixer::publish(std::vector<std::shared_ptr<AudioSource>>& next) {
  std::lock_guard mixing(mixMutex_);
  sources_.swap(next);
}

void Mixer::wake() {
  if (wakeHandler_) wakeHandler_();
}

void Mixer::setWakeHandler(std::function<void()> handler) { wakeHandler_ = std::move(handler); }

size_t Mixer::mix(float* out, size_t frames) {
  std::fill(out, out + frames * kMixChannels, 0.0f);
  size_t played = 0;
  std::lock_guard mixing(mixMutex_);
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
