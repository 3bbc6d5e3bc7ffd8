// The mixer behind audioMixer(): the one meeting point of the program's thread and the audio thread.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "audio/audio_mixer.h"

namespace tl::audio {

class Mixer final : public AudioMixer {
 public:
  // Program side; may block for one mix pass (a few microseconds of mixing). Neither allocates
  // nor frees under the mixer's lock: a grown list is built outside it and swapped in.
  void addSource(std::shared_ptr<AudioSource> source) override;
  void removeSource(const AudioSource* source) override;
  void wake() override;
  // Audio side: writes `frames` interleaved stereo frames, the sum of every source. Returns how
  // many of them some source played through: fewer than `frames` when all fell silent within them.
  size_t mix(float* out, size_t frames);

  // The output driver that pulls the mixer: called by wake() and whenever a source is added.
  // Set and cleared while no other thread uses the mixer.
  void setWakeHandler(std::function<void()> handler);

  // Any thread: the gain applied to the whole mix, 0 (silent) to 1 (as the sources give it).
  void setGain(float gain);
  float gain() const { return gain_.load(std::memory_order_relaxed); }

 private:
  // Serialises adds and removes (which read sources_ without mixMutex_; only they change it).
  std::mutex editMutex_;
  // Held for one whole mix pass, and by add/remove only for the swap: once removeSource has
  // taken it, no render of that source is running or will run.
  std::mutex mixMutex_;
  std::vector<std::shared_ptr<AudioSource>> sources_;
  std::function<void()> wakeHandler_;
  std::atomic<float> gain_{1.0f};
};

Mixer& theMixer();

}  // namespace tl::audio
