/*
 * Sums every added source into one output buffer, then scales the sum by a single gain. Two locks
 * are used: edits take editMutex_ for their whole length and mixMutex_ only around the push, swap
 * or erase, so any allocation or freeing runs while mix() can go on. One shared instance is
 * reached through theMixer() or audioMixer().
 */
#include "audio/mixer.h"

#include <algorithm>

namespace tl::audio {

void Mixer::addSource(std::shared_ptr<AudioSource> source) {
  if (!source) return;
  {
    std::lock_guard edit(editMutex_);
    if (sources_.size() < sources_.capacity()) {
      std::lock_guard mixing(mixMutex_);
      sources_.push_back(std::move(source));  // fits: no allocation under the lock
    } else {
      std::vector<std::shared_ptr<AudioSource>> next;
      // Growth when full: 0 sources reserve 8, 8 reserve 24; the copy is made before the mix lock
      // is taken.
      next.reserve(2 * sources_.size() + 8);
      next = sources_;
      next.push_back(std::move(source));
      std::lock_guard mixing(mixMutex_);
      sources_.swap(next);
    }  // the old list is freed here, outside the mixer's lock
  }
  wake();
}

void Mixer::removeSource(const AudioSource* source) {
  // The edit lock is released last, so the removed source's destructor runs while other edits
  // still wait.
  std::lock_guard edit(editMutex_);
  auto it = std::find_if(sources_.begin(), sources_.end(), [&](const auto& s) { return s.get() == source; });
  if (it == sources_.end()) return;
  std::shared_ptr<AudioSource> removed;  // destroyed after the mixer's lock is released
  std::lock_guard mixing(mixMutex_);
  removed = std::move(*it);
  sources_.erase(it);  // keeps the order, which is the order of summing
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
    // Reports the most frames any source played, clamped to frames: sources reporting 300 and 2000
    // against 1024 give 1024.
    played = std::max(played, std::min(frames, source->framesPlayed(frames)));
  }
  if (float gain = gain_.load(std::memory_order_relaxed); gain != 1.0f)
    for (float* sample = out; sample != out + frames * kMixChannels; ++sample) *sample *= gain;
  return played;
}

// Gains outside 0 to 1 clamp, so 1.5 becomes 1 and -0.2 becomes 0.
void Mixer::setGain(float gain) { gain_.store(std::clamp(gain, 0.0f, 1.0f), std::memory_order_relaxed); }

Mixer& theMixer() {
  static Mixer mixer;
  return mixer;
}

AudioMixer& audioMixer() { return theMixer(); }

}  // namespace tl::audio
