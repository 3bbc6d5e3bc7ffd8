// The mixer that every sound of the task plays through: waveform devices, MCI devices, beeps.
// An output driver of the host (SDL output, or the virtual clock's null and wav: drivers) pulls from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace tl::audio {

constexpr uint32_t kMixRateHz = 44100;
constexpr int kMixChannels = 2;

// One voice of the mixer.
class AudioSource {
 public:
  virtual ~AudioSource() = default;
  // Audio side: add `frames` interleaved stereo float frames (full scale +-1.0) into `mix`.
  // Must not block on the program's thread and must not call the program; completions are posted.
  virtual void render(float* mix, size_t frames) = 0;
  // Audio side, right after render(): how many of those frames the source played through. One
  // that ran out within them (its end, a pause, an empty queue) says where, 0 when it had nothing
  // to play, so that the output knows where silence begins. By default a source always plays.
  virtual size_t framesPlayed(size_t frames) const { return frames; }
};

class AudioMixer {
 public:
  virtual ~AudioMixer() = default;
  virtual void addSource(std::shared_ptr<AudioSource> source) = 0;
  // After this returns the source's render() is not running and will not run again.
  virtual void removeSource(const AudioSource* source) = 0;
  // Program side: a source has something to play again (a block written, a play or restart, a
  // beep), so an output that stopped for silence starts at once.
  virtual void wake() = 0;
};

// The task's mixer; an output driver pulls from it while one is attached.
AudioMixer& audioMixer();

// True while an output driver (sdl, null or wav:) is attached and pulling from the mixer.
bool audioOutputOpen();
// Output drivers: attach once open, detach before closing. The beep voice lives while attached.
void attachOutput();
void detachOutput();

// A short tone for MessageBeep through the same output; nothing while no output is attached.
void playBeepTone(unsigned type);

}  // namespace tl::audio
