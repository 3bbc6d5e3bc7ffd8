// Builders for small crafted WAVE and Creative Voice files.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace soundtest {

using Bytes = std::vector<uint8_t>;

inline void putLE(Bytes& out, uint32_t value, int width)
{
  for (int i = 0; i < width; ++i)
    out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

inline void append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

inline Bytes fourcc(const char* id) { return Bytes(id, id + 4); }

// A RIFF chunk: identifier, stated size (the real size unless given), body, pad byte when odd.
inline Bytes chunk(const char* id, const Bytes& body, int64_t statedSize = -1, bool pad = true)
{
  Bytes out = fourcc(id);
  putLE(out, statedSize < 0 ? static_cast<uint32_t>(body.size()) : static_cast<uint32_t>(statedSize), 4);
  append(out, body);
  if (pad && body.size() % 2 == 1)
    out.push_back(0);
  return out;
}

inline Bytes formatBody(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits)
{
  Bytes out;
  uint16_t align = static_cast<uint16_t>(channels * ((bits + 7) / 8));
  putLE(out, tag, 2);
  putLE(out, channels, 2);
  putLE(out, rate, 4);
  putLE(out, rate * align, 4);
  putLE(out, align, 2);
  putLE(out, bits, 2);
  return out;
}

inline Bytes pcmFormat(uint16_t channels, uint32_t rate, uint16_t bits)
{
  return chunk("fmt ", formatBody(1, channels, rate, bits));
}

// "RIFF" <size> "WAVE" followed by the given chunks.
inline Bytes riffWave(const std::vector<Bytes>& chunks, const char* formType = "WAVE")
{
  Bytes body = fourcc(formType);
  for (const Bytes& c : chunks)
    append(body, c);
  return chunk("RIFF", body);
}

inline Bytes ramp(size_t n, uint8_t start = 0)
{
  Bytes out(n);
  for (size_t i = 0; i < n; ++i)
    out[i] = static_cast<uint8_t>(start + i * 7);
  return out;
}

// A Creative Voice file: the 26-byte header, then blocks in the order they are added.
class VocBuilder {
 public:
  explicit VocBuilder(const char* signature = "Creative Voice File\x1A", uint16_t firstBlock = 26)
  {
    Bytes sig(signature, signature + std::min<size_t>(std::strlen(signature), 20));
    sig.resize(20, 0);
    append(bytes_, sig);
    putLE(bytes_, firstBlock, 2);
    putLE(bytes_, 0x010A, 2);
    putLE(bytes_, 0x1129, 2);
  }
  // Type 1 with the length field counting time constant, pack and samples (or as given).
  VocBuilder& soundData(uint8_t timeConstant, uint8_t pack, const Bytes& samples, int64_t lengthField = -1)
  {
    head(1, lengthField < 0 ? static_cast<uint32_t>(samples.size() + 2) : static_cast<uint32_t>(lengthField));
    bytes_.push_back(timeConstant);
    bytes_.push_back(pack);
    append(bytes_, samples);
    return *this;
  }
  VocBuilder& soundContinue(const Bytes& samples)
  {
    head(2, static_cast<uint32_t>(samples.size()));
    append(bytes_, samples);
    return *this;
  }
  // Type 8: must be followed by a Sound Data block.
  VocBuilder& extended(uint16_t timeConstant, uint8_t pack, uint8_t mode)
  {
    head(8, 4);
    putLE(bytes_, timeConstant, 2);
    bytes_.push_back(pack);
    bytes_.push_back(mode);
    return *this;
  }
  VocBuilder& skipped(uint8_t type, const Bytes& body)
  {
    head(type, static_cast<uint32_t>(body.size()));
    append(bytes_, body);
    return *this;
  }
  VocBuilder& typeOnly(uint8_t type)
  {
    bytes_.push_back(type);
    return *this;
  }
  VocBuilder& terminator() { return typeOnly(0); }
  VocBuilder& raw(const Bytes& more)
  {
    append(bytes_, more);
    return *this;
  }
  const Bytes& bytes() const { return bytes_; }

 private:
  void head(uint8_t type, uint32_t length)
  {
    bytes_.push_back(type);
    putLE(bytes_, length, 3);
  }
  Bytes bytes_;
};

}  // namespace soundtest
