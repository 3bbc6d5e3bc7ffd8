// Standard MIDI Files: tracks of timed events (sorted, delta-timed, ended), raw tracks for
// damaged files, and the RIFF RMID wrapping.
#pragma once

#include <algorithm>
#include <utility>
#include <vector>

#include "support/builders/riff.h"

namespace testdata {

inline void putVarLength(Bytes& out, uint32_t value) {
  uint8_t bytes[5];
  int count = 0;
  do {
    bytes[count++] = value & 0x7F;
    value >>= 7;
  } while (value);
  while (count-- > 0) out.push_back(uint8_t(bytes[count] | (count ? 0x80 : 0)));
}

// A Set Tempo meta event: microseconds per quarter note.
inline Bytes setTempo(uint32_t usPerQuarter) {
  return {0xFF, 0x51, 0x03, uint8_t(usPerQuarter >> 16), uint8_t(usPerQuarter >> 8), uint8_t(usPerQuarter)};
}

class SmfWriter {
 public:
  explicit SmfWriter(uint16_t division = 96) : division_(division) {}

  // One message (or meta event) at an absolute tick.
  struct Event {
    uint32_t tick;
    Bytes bytes;
  };
  // A track of events in tick order (equal ticks keep their order), ended by End of Track.
  void addTrack(std::vector<Event> events) {
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.tick < b.tick; });
    Bytes body;
    uint32_t last = 0;
    for (const auto& event : events) {
      putVarLength(body, event.tick - last);
      last = event.tick;
      append(body, event.bytes);
    }
    append(body, {0x00, 0xFF, 0x2F, 0x00});
    tracks_.push_back(std::move(body));
  }

  // A track of notes on one channel: {pitch, start tick, length in ticks}, with a program change.
  struct Note {
    int pitch;
    uint32_t start;
    uint32_t length;
  };
  void addNoteTrack(int channel, int program, std::vector<Note> notes, int velocity = 100) {
    std::vector<Event> events{{0, {uint8_t(0xC0 | channel), uint8_t(program)}}};
    for (const auto& note : notes) {
      events.push_back({note.start, {uint8_t(0x90 | channel), uint8_t(note.pitch), uint8_t(velocity)}});
      events.push_back({note.start + note.length, {uint8_t(0x80 | channel), uint8_t(note.pitch), 0}});
    }
    addTrack(std::move(events));
  }

  // A track of raw bytes (delta times included), for damaged files.
  void addRawTrack(Bytes body) { tracks_.push_back(std::move(body)); }

  // Format 0 for a single track, 1 otherwise, unless given.
  Bytes smf(int format = -1) const {
    if (format < 0) format = tracks_.size() == 1 ? 0 : 1;
    Bytes out{'M', 'T', 'h', 'd', 0, 0, 0, 6};
    putBE(out, uint32_t(format), 2);
    putBE(out, uint32_t(tracks_.size()), 2);
    putBE(out, division_, 2);
    for (const auto& track : tracks_) {
      putId(out, "MTrk");
      putBE(out, uint32_t(track.size()), 4);
      append(out, track);
    }
    return out;
  }

  // The same file wrapped as RIFF RMID.
  Bytes rmid() const { return form("RMID", chunk("data", smf())); }

 private:
  uint16_t division_;
  std::vector<Bytes> tracks_;
};

// Eight seconds whose tempo halves midway, at 96 ticks a quarter: 120 beats a minute for its first
// 2 s (ticks 0-384), then 60. An organ, which holds its notes until they are released, plays
// C4 in 0-1 s, G4 in 3-4 s and C5 in 7-8 s (ticks 0-192, 480-576, 864-960); between them it is
// silent. Read as if the first tempo held, tick 960 would come at 5 s.
inline SmfWriter tempoChangeSong() {
  SmfWriter song(96);
  song.addTrack({{0, setTempo(500000)}, {384, setTempo(1000000)}});
  song.addNoteTrack(0, 19, {{60, 0, 192}, {67, 480, 96}, {72, 864, 96}});
  return song;
}

}  // namespace testdata
