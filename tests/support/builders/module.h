// Small tracker modules written byte by byte: one looped 8-bit sample, one pattern of notes on
// four channels, in the ProTracker (MOD), FastTracker 2 (XM), Scream Tracker 3 (S3M) and
// Impulse Tracker (IT) layouts. Every module plays at speed 6 and 125 BPM (a row is 120 ms) and
// ends after its last row, or jumps back to the start from there when `loopsBack` is set.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/builders/bytes.h"

namespace testdata {

struct ModuleNote {
  int row = 0;      // 0 to 62
  int channel = 0;  // 0 to 2 (channel 3 carries the end of the pattern)
  int key = 12;     // 0 (C-1) to 35 (B-3) in ProTracker's names; 12 plays the sample at 8363 Hz
};

struct ModuleSong {
  std::vector<int8_t> sample;  // an even number of signed 8-bit samples, looped whole
  std::vector<ModuleNote> notes;
  int rows = 16;           // rows played before the pattern ends, 1 to 64
  bool loopsBack = false;  // the last row jumps back to the first (effect B00), not on to the end
};

constexpr int kModuleChannels = 4;
constexpr int kModuleRowMs = 120;  // speed 6 at 125 BPM: 6 ticks of 20 ms

// A few notes of a sawtooth over two channels, as the tests play it.
inline ModuleSong sawtoothTune() {
  ModuleSong song;
  for (int i = 0; i < 32; ++i) song.sample.push_back(static_cast<int8_t>(-96 + i * 6));
  song.notes = {{0, 0, 12}, {0, 1, 19}, {4, 0, 16}, {6, 1, 24}, {8, 0, 14}, {10, 1, 21}, {12, 0, 12}, {14, 1, 17}};
  return song;
}

namespace module_detail {

// The end of the pattern in channel 3 of the last row: break to the next order (the song's end) or jump to order 0.
struct EndEffect {
  int row;
  bool jump;
};
inline EndEffect endOf(const ModuleSong& song) { return {song.rows - 1, song.loopsBack}; }

inline const ModuleNote* noteAt(const ModuleSong& song, int row, int channel) {
  for (const auto& note : song.notes)
    if (note.row == row && note.channel == channel) return &note;
  return nullptr;
}

inline void putText(Bytes& out, const std::string& text, size_t width) {
  for (size_t i = 0; i < width; ++i) out.push_back(i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
}

inline void padTo(Bytes& out, size_t alignment) {
  while (out.size() % alignment) out.push_back(0);
}

inline void setLE(Bytes& out, size_t at, uint32_t value, int width) {
  for (int i = 0; i < width; ++i) out[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace module_detail

// ProTracker M.K.: 31 sample slots, 64-row patterns, big-endian words, notes as Amiga periods.
inline Bytes modFile(const ModuleSong& song) {
  using namespace module_detail;
  static const uint16_t kPeriods[36] = {856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
                                        428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
                                        214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113};
  Bytes out;
  putText(out, "tonlark test", 20);
  for (int slot = 0; slot < 31; ++slot) {
    bool used = slot == 0;
    putText(out, used ? "saw" : "", 22);
    putBE(out, used ? static_cast<uint32_t>(song.sample.size() / 2) : 0, 2);
    out.push_back(0);                                                         // finetune
    out.push_back(used ? 64 : 0);                                             // volume
    putBE(out, 0, 2);                                                         // loop start, words
    putBE(out, used ? static_cast<uint32_t>(song.sample.size() / 2) : 1, 2);  // loop length, words
  }
  out.push_back(1);    // orders
  out.push_back(127);  // restart position: none
  out.push_back(0);
  out.insert(out.end(), 127, 0);
  putId(out, "M.K.");
  EndEffect end = endOf(song);
  for (int row = 0; row < 64; ++row) {
    for (int channel = 0; channel < kModuleChannels; ++channel) {
      const ModuleNote* note = noteAt(song, row, channel);
      uint16_t period = note ? kPeriods[note->key] : 0;
      uint8_t sample = note ? 1 : 0;
      uint8_t effect = 0;
      if (row == end.row && channel == 3) effect = end.jump ? 0xB : 0xD;
      out.push_back(static_cast<uint8_t>((sample & 0xF0) | (period >> 8)));
      out.push_back(static_cast<uint8_t>(period & 0xFF));
      out.push_back(static_cast<uint8_t>((sample & 0x0F) << 4 | effect));
      out.push_back(0);
    }
  }
  for (int8_t s : song.sample) out.push_back(static_cast<uint8_t>(s));
  return out;
}

// FastTracker 2 XM 1.04: linear frequencies, one instrument of one sample, delta-coded samples.
inline Bytes xmFile(const ModuleSong& song) {
  using namespace module_detail;
  Bytes out;
  putText(out, "Extended Module: ", 17);
  putText(out, "tonlark test", 20);
  out.push_back(0x1A);
  putText(out, "tonlark builder", 20);
  putWord(out, 0x0104);
  putDword(out, 276);  // this header from here: 20 bytes of fields and the order table
  putWord(out, 1);     // song length
  putWord(out, 0);     // restart position
  putWord(out, kModuleChannels);
  putWord(out, 1);  // patterns
  putWord(out, 1);  // instruments
  putWord(out, 1);  // flags: linear frequency table
  putWord(out, 6);  // speed
  putWord(out, 125);
  out.insert(out.end(), 256, 0);

  EndEffect end = endOf(song);
  Bytes cells;
  for (int row = 0; row < song.rows; ++row) {
    for (int channel = 0; channel < kModuleChannels; ++channel) {
      const ModuleNote* note = noteAt(song, row, channel);
      bool last = row == end.row && channel == 3;
      cells.push_back(note ? static_cast<uint8_t>(note->key + 37) : 0);  // 49 is C-4, the sample's own rate
      cells.push_back(note ? 1 : 0);
      cells.push_back(0);
      cells.push_back(last ? (end.jump ? 0xB : 0xD) : 0);
      cells.push_back(0);
    }
  }
  putDword(out, 9);  // pattern header length
  out.push_back(0);  // packing type
  putWord(out, static_cast<uint16_t>(song.rows));
  putWord(out, static_cast<uint16_t>(cells.size()));
  append(out, cells);

  putDword(out, 263);  // instrument header size
  putText(out, "saw", 22);
  out.push_back(0);
  putWord(out, 1);                         // samples
  putDword(out, 40);                       // sample header size
  out.insert(out.end(), 96 + 48 + 48, 0);  // keymap (every note to sample 0), envelopes
  out.insert(out.end(), 14, 0);            // envelope points, sustain and loops off, no vibrato
  putWord(out, 0);                         // fade-out
  out.insert(out.end(), 22, 0);            // reserved

  putDword(out, static_cast<uint32_t>(song.sample.size()));
  putDword(out, 0);
  putDword(out, static_cast<uint32_t>(song.sample.size()));
  out.push_back(64);   // volume
  out.push_back(0);    // finetune
  out.push_back(1);    // forward loop, 8-bit
  out.push_back(128);  // panning
  out.push_back(0);    // relative note
  out.push_back(0);
  putText(out, "saw", 22);
  int8_t previous = 0;
  for (int8_t s : song.sample) {
    out.push_back(static_cast<uint8_t>(s - previous));
    previous = s;
  }
  return out;
}

// Scream Tracker 3: paragraph pointers, unsigned samples, packed 64-row patterns.
inline Bytes s3mFile(const ModuleSong& song) {
  using namespace module_detail;
  Bytes out;
  putText(out, "tonlark test", 28);
  out.push_back(0x1A);
  out.push_back(16);  // type: S3M
  putWord(out, 0);
  putWord(out, 2);  // orders (even): pattern 0, end marker
  putWord(out, 1);  // instruments
  putWord(out, 1);  // patterns
  putWord(out, 0);  // flags
  putWord(out, 0x1320);
  putWord(out, 2);  // unsigned samples
  putId(out, "SCRM");
  out.push_back(64);         // global volume
  out.push_back(6);          // speed
  out.push_back(125);        // tempo
  out.push_back(0x80 | 48);  // stereo, master volume 48
  out.push_back(16);         // ultra click removal, as Scream Tracker writes it
  out.push_back(252);        // a panning table follows the pointers
  out.insert(out.end(), 8, 0);
  putWord(out, 0);
  const uint8_t kChannelSettings[kModuleChannels] = {0, 8, 9, 1};  // left, right, right, left
  for (int channel = 0; channel < 32; ++channel)
    out.push_back(channel < kModuleChannels ? kChannelSettings[channel] : 255);
  out.push_back(0);
  out.push_back(255);
  size_t instrumentPointer = out.size();
  putWord(out, 0);
  size_t patternPointer = out.size();
  putWord(out, 0);
  out.insert(out.end(), 32, 0);  // panning table: no channel sets its own

  padTo(out, 16);
  setLE(out, instrumentPointer, static_cast<uint32_t>(out.size() / 16), 2);
  size_t instrument = out.size();
  out.push_back(1);  // sample
  putText(out, "SAW.SMP", 12);
  out.insert(out.end(), 3, 0);  // sample data pointer, set below
  putDword(out, static_cast<uint32_t>(song.sample.size()));
  putDword(out, 0);
  putDword(out, static_cast<uint32_t>(song.sample.size()));
  out.push_back(64);
  out.push_back(0);
  out.push_back(0);  // not packed
  out.push_back(1);  // looped
  putDword(out, 8363);
  out.insert(out.end(), 12, 0);
  putText(out, "saw", 28);
  putId(out, "SCRS");

  padTo(out, 16);
  setLE(out, patternPointer, static_cast<uint32_t>(out.size() / 16), 2);
  EndEffect end = endOf(song);
  Bytes rows;
  for (int row = 0; row < 64; ++row) {
    for (int channel = 0; channel < kModuleChannels; ++channel) {
      const ModuleNote* note = noteAt(song, row, channel);
      bool last = row == end.row && channel == 3;
      if (!note && !last) continue;
      rows.push_back(static_cast<uint8_t>(channel | (note ? 0x20 : 0) | (last ? 0x80 : 0)));
      if (note) {
        rows.push_back(static_cast<uint8_t>((3 + note->key / 12) << 4 | note->key % 12));  // C-4 is 8363 Hz
        rows.push_back(1);
      }
      if (last) {
        rows.push_back(end.jump ? 2 : 3);  // B: jump to order, C: break
        rows.push_back(0);
      }
    }
    rows.push_back(0);
  }
  putWord(out, static_cast<uint16_t>(rows.size() + 2));
  append(out, rows);

  padTo(out, 16);
  uint32_t samplePointer = static_cast<uint32_t>(out.size() / 16);
  out[instrument + 13] = static_cast<uint8_t>(samplePointer >> 16);
  setLE(out, instrument + 14, samplePointer & 0xFFFF, 2);
  for (int8_t s : song.sample) out.push_back(static_cast<uint8_t>(s + 128));
  return out;
}

// Impulse Tracker 2.14 in sample mode: file offsets, signed samples, packed patterns.
inline Bytes itFile(const ModuleSong& song) {
  using namespace module_detail;
  Bytes out{'I', 'M', 'P', 'M'};
  putText(out, "tonlark test", 26);
  putWord(out, 0x1004);  // row highlights
  putWord(out, 2);       // orders: pattern 0, end marker
  putWord(out, 0);       // instruments
  putWord(out, 1);       // samples
  putWord(out, 1);       // patterns
  putWord(out, 0x0214);
  putWord(out, 0x0214);
  putWord(out, 0x0009);  // stereo, linear slides
  putWord(out, 0);
  out.push_back(128);  // global volume
  out.push_back(48);   // mix volume
  out.push_back(6);    // speed
  out.push_back(125);  // tempo
  out.push_back(128);  // stereo separation
  out.push_back(0);
  putWord(out, 0);   // message length
  putDword(out, 0);  // message offset
  putDword(out, 0);
  for (int channel = 0; channel < 64; ++channel)
    out.push_back(channel < kModuleChannels ? static_cast<uint8_t>(channel % 3 == 0 ? 0 : 64) : 0x80 | 32);
  out.insert(out.end(), 64, 64);  // channel volumes
  out.push_back(0);
  out.push_back(255);
  size_t sampleOffset = out.size();
  putDword(out, 0);
  size_t patternOffset = out.size();
  putDword(out, 0);

  setLE(out, sampleOffset, static_cast<uint32_t>(out.size()), 4);
  size_t sample = out.size();
  putId(out, "IMPS");
  putText(out, "SAW.ITS", 12);
  out.push_back(0);
  out.push_back(64);    // global volume
  out.push_back(0x11);  // sample present, looped
  out.push_back(64);    // volume
  putText(out, "saw", 26);
  out.push_back(1);  // signed samples
  out.push_back(0);  // no default panning
  putDword(out, static_cast<uint32_t>(song.sample.size()));
  putDword(out, 0);
  putDword(out, static_cast<uint32_t>(song.sample.size()));
  putDword(out, 8363);
  putDword(out, 0);
  putDword(out, 0);
  putDword(out, 0);  // sample data offset, set below
  out.insert(out.end(), 4, 0);

  setLE(out, patternOffset, static_cast<uint32_t>(out.size()), 4);
  EndEffect end = endOf(song);
  Bytes rows;
  for (int row = 0; row < song.rows; ++row) {
    for (int channel = 0; channel < kModuleChannels; ++channel) {
      const ModuleNote* note = noteAt(song, row, channel);
      bool last = row == end.row && channel == 3;
      if (!note && !last) continue;
      rows.push_back(static_cast<uint8_t>((channel + 1) | 0x80));
      rows.push_back(static_cast<uint8_t>((note ? 0x03 : 0) | (last ? 0x08 : 0)));  // note and sample, command
      if (note) {
        rows.push_back(static_cast<uint8_t>(note->key + 48));  // 60 is C-5, the sample's own rate
        rows.push_back(1);
      }
      if (last) {
        rows.push_back(end.jump ? 2 : 3);  // B: jump to order, C: break
        rows.push_back(0);
      }
    }
    rows.push_back(0);
  }
  putWord(out, static_cast<uint16_t>(rows.size()));
  putWord(out, static_cast<uint16_t>(song.rows));
  putDword(out, 0);
  append(out, rows);

  setLE(out, sample + 0x48, static_cast<uint32_t>(out.size()), 4);
  for (int8_t s : song.sample) out.push_back(static_cast<uint8_t>(s));
  return out;
}

}  // namespace testdata
