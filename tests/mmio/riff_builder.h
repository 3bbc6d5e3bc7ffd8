// Builds RIFF files byte by byte for tests, careless ones included.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace riff {

using Bytes = std::vector<uint8_t>;

inline void putDword(Bytes& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

inline void putWord(Bytes& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

inline void putId(Bytes& out, const char* id) { out.insert(out.end(), id, id + 4); }

inline Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A chunk; `statedSize` overrides the size field, `pad` adds the pad byte after an odd body.
inline Bytes chunk(const char* id, const Bytes& body, std::optional<uint32_t> statedSize = {}, bool pad = true) {
  Bytes out;
  putId(out, id);
  putDword(out, statedSize.value_or(static_cast<uint32_t>(body.size())));
  out.insert(out.end(), body.begin(), body.end());
  if (pad && body.size() % 2) out.push_back(0);
  return out;
}

// A RIFF form around `content`; its size is the true one unless `statedSize` says otherwise.
inline Bytes form(const char* type, const Bytes& content, std::optional<uint32_t> statedSize = {},
                  const char* id = "RIFF") {
  Bytes body;
  putId(body, type);
  body.insert(body.end(), content.begin(), content.end());
  return chunk(id, body, statedSize, false);
}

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

inline Bytes filled(size_t count, uint8_t first = 1) {
  Bytes out(count);
  for (size_t i = 0; i < count; ++i) out[i] = static_cast<uint8_t>(first + i);
  return out;
}

inline void writeFile(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace riff
