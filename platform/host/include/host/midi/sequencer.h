// A MIDI file played by FluidSynth into the mixer's output, driven by the samples it renders.
// FluidSynth lives in the module "midi" (tonlark-midi.so), loaded when the first file is opened.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "host/midi/midi_file.h"
#include "runtime/host_module_abi.h"

namespace tl::host::midi {

// Not thread-safe: its owner serialises every call (the audio thread renders, the program's
// thread starts and halts).
class Sequencer {
 public:
  virtual ~Sequencer() = default;

  // A synthesizer with the soundfont is attached: the file can play.
  virtual bool hasSynth() const = 0;
  // Plays on from the current position; false without a synthesizer.
  virtual bool start() = 0;
  // Stops the music where it is: sounding notes are released, the position is kept.
  virtual void halt() = 0;
  // Adds `frames` stereo frames to `mix` (release tails keep sounding after a halt).
  virtual void render(float* mix, size_t frames) = 0;

  virtual bool playing() const = 0;
  // The musical end: the last event of the longest track has been played.
  virtual bool atEnd() const = 0;
  // FluidSynth stopped before the end: it refused the file.
  virtual bool failed() const = 0;
  virtual uint32_t currentTick() const = 0;
  virtual uint32_t totalTicks() const = 0;
};

// What the module offers; its synthesizers are pooled inside it, so that a soundfont is loaded
// once per run however many files play.
class SynthModule {
 public:
  static constexpr runtime::HostModuleAbi kAbi{"midi", 1, "the synthesizer module"};

  // A sequencer on `image` with a synthesizer that has `soundfontPath` loaded (from the pool or
  // new); when that soundfont cannot be loaded, or the path is empty, a sequencer without one
  // (its start fails). Null when FluidSynth refuses the file.
  virtual std::unique_ptr<Sequencer> newSequencer(MidiImage image, const std::string& soundfontPath) = 0;
  // Frees the synthesizers waiting in the pool.
  virtual void dropIdleSynths() = 0;

 protected:
  ~SynthModule() = default;
};

// The module, loaded on the first call; null (and logged) when it cannot be loaded.
SynthModule* synthModule();

}  // namespace tl::host::midi
