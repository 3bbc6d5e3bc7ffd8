// A MIDI file played by FluidSynth into the mixer's output, driven by the samples it renders.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "host/midi/midi_file.h"
#include "host/midi/synth.h"

typedef struct _fluid_player_t fluid_player_t;

namespace tl::host::midi {

// Not thread-safe: its owner serialises every call (the audio thread renders, the program's
// thread starts and halts).
class Sequencer {
 public:
  explicit Sequencer(MidiImage image);
  ~Sequencer();
  Sequencer(const Sequencer&) = delete;
  Sequencer& operator=(const Sequencer&) = delete;

  // Hands the file to a player on that synthesizer; false when FluidSynth refuses it.
  bool attach(SynthLease synth);
  bool hasSynth() const { return bool(synth_); }
  // Plays on from the current position; false without a synthesizer.
  bool start();
  // Stops the music where it is: sounding notes are released, the position is kept.
  void halt();
  // Adds `frames` stereo frames to `mix` (release tails keep sounding after a halt).
  void render(float* mix, size_t frames);

  bool playing() const { return playing_; }
  // The musical end: the last event of the longest track has been played.
  bool atEnd() const { return atEnd_; }
  // FluidSynth stopped before the end: it refused the file.
  bool failed() const { return failed_; }
  uint32_t currentTick() const;
  uint32_t totalTicks() const { return image_.totalTicks; }

 private:
  void checkEnd();

  MidiImage image_;
  SynthLease synth_;
  fluid_player_t* player_ = nullptr;
  std::vector<float> scratch_;
  bool playing_ = false;
  bool atEnd_ = false;
  bool failed_ = false;
};

}  // namespace tl::host::midi
