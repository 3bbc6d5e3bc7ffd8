// A MIDI file played by FluidSynth into the mixer's output, driven by the samples it renders.
// FluidSynth lives in the module "midi" (tonlark-midi.so), loaded when the first file is opened.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "audio/frame_source.h"
#include "host/midi/midi_file.h"
#include "runtime/host_module_abi.h"

namespace tl::host::midi {

// As a frame source: the synthesizer's output, never finished (release tails keep sounding after a
// halt and after the music's end, which is the end of its play); start() plays on from the
// current position, false without a synthesizer; halt() stops the music where it is, releasing
// the sounding notes and keeping the position. failed(): FluidSynth stopped before the end, it
// refused the file. Its length is the time of the last event, through the file's tempo map;
// seek() moves the music to the tick at that time (past the end: to the end), silencing what
// sounded, and a music that had ended plays on from there at the next start().
class Sequencer : public audio::FrameSource {
 public:
  // A synthesizer with the soundfont is attached: the file can play.
  virtual bool hasSynth() const = 0;

  virtual bool playing() const = 0;
  // The musical end: the last event of the longest track has been played.
  virtual bool atEnd() const = 0;
  virtual uint32_t currentTick() const = 0;
  virtual uint32_t totalTicks() const = 0;
};

// What the module offers; its synthesizers are pooled inside it, so that a soundfont is loaded
// once per run however many files play.
class SynthModule {
 public:
  static constexpr runtime::HostModuleAbi kAbi{"midi", 3, "the synthesizer module"};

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
