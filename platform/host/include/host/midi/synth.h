// The General MIDI soundfont of the sequencer, and the pool of loaded synthesizers.
// Loading a soundfont costs time (a large one most of a second), so synthesizers go back to a
// pool when their player is done and the next one reuses them.
#pragma once

#include <optional>
#include <string>

namespace tl::host::midi {

// FluidSynth's output gain. Its default (0.2) leaves a typical General MIDI file about 12 dB
// quieter than a normalised WAVE file; at 0.6 an eight-track arrangement peaks near -1.6 dBFS
// with an RMS near -18.6 dBFS, as loud as the WAVE files of a queue and clear of clipping.
constexpr double kSynthGain = 0.6;

// The soundfont to load: `configured` when it is not empty (nullopt when that file does not
// exist), else the first existing of the Debian places, default-GM.sf2 first.
std::optional<std::string> findSoundfont(const std::string& configured);

// Frees the synthesizers waiting in the pool (tests, benchmarks); loads nothing.
void dropIdleSynths();

}  // namespace tl::host::midi
