// Byte-level pieces of the test-data builders: little- and big-endian fields, four-character
// identifiers, filler patterns and writing an image to disk.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

namespace testdata {

using Bytes = std::vector<uint8_t>;

inline void putLE(Bytes& out, uint32_t value, int width) {
  for (int i = 0; i < width; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

inline void putBE(Bytes& out, uint32_t value, int width) {
  for (int i = width - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

inline void putWord(Bytes& out, uint16_t value) { putLE(out, value, 2); }
inline void putDword(Bytes& out, uint32_t value) { putLE(out, value, 4); }
inline void putId(Bytes& out, const char* id) { out.insert(out.end(), id, id + 4); }

inline void append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

inline Bytes operator+(Bytes a, const Bytes& b) {
  append(a, b);
  return a;
}

// first, first + 1, first + 2, ... (wrapping): every byte differs from its neighbours.
inline Bytes filled(size_t count, uint8_t first = 1) {
  Bytes out(count);
  for (size_t i = 0; i < count; ++i) out[i] = static_cast<uint8_t>(first + i);
  return out;
}

// start, start + 7, start + 14, ... (wrapping): 8-bit samples with a wide spread of values.
inline Bytes ramp(size_t count, uint8_t start = 0) {
  Bytes out(count);
  for (size_t i = 0; i < count; ++i) out[i] = static_cast<uint8_t>(start + i * 7);
  return out;
}

inline void writeFile(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace testdata
