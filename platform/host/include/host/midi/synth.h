// FluidSynth synthesizers at the mixer's rate, each with one General MIDI soundfont loaded.
// Loading a soundfont costs time (a large one most of a second), so synthesizers go back to a
// pool when their player is done and the next one reuses them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

typedef struct _fluid_synth_t fluid_synth_t;

namespace tl::host::midi {

// The soundfont to load: `configured` when it is not empty (nullopt when that file does not
// exist), else the first existing of the Debian places, default-GM.sf2 first.
std::optional<std::string> findSoundfont(const std::string& configured);

class Synth;

struct SynthReturn {
  void operator()(Synth* synth) const;  // silences the synthesizer and gives it back to the pool
};
using SynthLease = std::unique_ptr<Synth, SynthReturn>;

class Synth {
 public:
  ~Synth();
  Synth(const Synth&) = delete;
  Synth& operator=(const Synth&) = delete;

  fluid_synth_t* get() const { return synth_; }
  const std::string& soundfontPath() const { return soundfontPath_; }
  // Writes `frames` interleaved stereo frames (replacing what `out` held).
  void render(float* out, size_t frames);

 private:
  friend SynthLease leaseSynth(const std::string& soundfontPath);
  friend struct SynthReturn;
  Synth() = default;

  struct Settings;
  std::unique_ptr<Settings> settings_;
  fluid_synth_t* synth_ = nullptr;
  std::string soundfontPath_;
  uint64_t framesRendered_ = 0;
};

// A synthesizer with that soundfont loaded, from the pool or new; null when it cannot be loaded.
SynthLease leaseSynth(const std::string& soundfontPath);
// Frees the synthesizers waiting in the pool (tests, and the end of the task).
void dropIdleSynths();

}  // namespace tl::host::midi
