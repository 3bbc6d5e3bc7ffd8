// WAVE files: format records of any tag and size, and RIFF WAVE forms around chunks.
#pragma once

#include <vector>

#include "support/builders/riff.h"

namespace testdata {

// The 16-byte format record; block align and bytes a second follow from the bits as stated.
inline Bytes pcmFormat(uint16_t channels, uint32_t rate, uint16_t bits, uint16_t tag = 1) {
  Bytes out;
  putWord(out, tag);
  putWord(out, channels);
  putDword(out, rate);
  putDword(out, rate * channels * bits / 8);
  putWord(out, static_cast<uint16_t>(channels * bits / 8));
  putWord(out, bits);
  return out;
}

inline Bytes fmtChunk(uint16_t channels, uint32_t rate, uint16_t bits, uint16_t tag = 1) {
  return chunk("fmt ", pcmFormat(channels, rate, bits, tag));
}

// "RIFF" <size> "WAVE" (or `formType`) followed by the chunks as given.
inline Bytes riffWave(const std::vector<Bytes>& chunks, const char* formType = "WAVE") {
  Bytes content;
  for (const Bytes& c : chunks) append(content, c);
  return form(formType, content);
}

// The plain file: format chunk, then the data chunk (padded when odd).
inline Bytes waveFile(const Bytes& format, const Bytes& data) {
  return riffWave({chunk("fmt ", format), chunk("data", data)});
}

// Interleaved 16-bit samples as little-endian bytes.
inline Bytes pcm16(const std::vector<int16_t>& samples) {
  Bytes out;
  out.reserve(samples.size() * 2);
  for (int16_t sample : samples) putWord(out, static_cast<uint16_t>(sample));
  return out;
}

}  // namespace testdata
