// Standard MIDI Files (type 0 and 1) and RIFF RMID, checked before the synthesizer sees them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "host/midi/tempo_map.h"

namespace tl::host::midi {

// A Standard MIDI File that passed the structural check, unwrapped from RMID when needed.
struct MidiImage {
  std::vector<uint8_t> smf;  // MThd chunk onwards
  int format = 0;            // 0 or 1
  int tracks = 0;
  uint32_t division = 0;    // ticks per quarter note
  uint32_t totalTicks = 0;  // tick of the last event of the longest track
  TempoMap tempo;           // the Set Tempo events of every track

  // The time of the last event, in microseconds.
  uint64_t lengthUs() const { return tempo.usAt(totalTicks); }
};

enum class MidiFileError {
  Unreadable,   // cannot be opened or read
  TooLarge,     // larger than kMaxMidiFileBytes
  NotMidi,      // neither MThd nor RIFF RMID with a data chunk
  Unsupported,  // format 2 or SMPTE time division
  Damaged,      // a chunk or an event runs past its end, or a track is missing
};

constexpr size_t kMaxMidiFileBytes = 16u << 20;

// Parses bytes already in memory (the checker walks every event of every track).
std::variant<MidiImage, MidiFileError> parseMidiImage(std::vector<uint8_t> bytes);
// Reads and parses a host file.
std::variant<MidiImage, MidiFileError> loadMidiFile(const std::string& hostPath);

}  // namespace tl::host::midi
