// The mixer that every sound of the task plays through: waveform devices, MCI devices, beeps.
// The audio driver (SDL output, or the virtual clock's null and wav: drivers) pulls from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace tl::host {

constexpr uint32_t kMixRateHz = 44100;
constexpr int kMixChannels = 2;

// One voice of the mixer.
class AudioSource {
 public:
  virtual ~AudioSource() = default;
  // Audio side: add `frames` interleaved stereo float frames (full scale +-1.0) into `mix`.
  // Must not block on the program's thread and must not call the program; completions are posted.
  virtual void render(float* mix, size_t frames) = 0;
};

class AudioMixer {
 public:
  virtual ~AudioMixer() = default;
  virtual void addSource(std::shared_ptr<AudioSource> source) = 0;
  // After this returns the source's render() is not running and will not run again.
  virtual void removeSource(const AudioSource* source) = 0;
};

// The task's mixer (created with the audio driver at start-up).
AudioMixer& audioMixer();

// A short tone for MessageBeep through the same output.
void playBeepTone(unsigned type);

}  // namespace tl::host

namespace tl::host {

struct RuntimeConfig;

// Opens the configured audio driver (SDL output, null or wav: on the virtual clock) and its mixer.
// False when the driver cannot be opened; the mixer then still exists and waveOutOpen fails.
bool startAudio(const RuntimeConfig& config);
// Finishes the capture file (wav:) and closes the driver.
void stopAudio();

}  // namespace tl::host
