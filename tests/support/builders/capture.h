// Reads back an audio capture (the wav: driver's file, 16-bit samples): the sizes its header
// states, and every sample after the data chunk's header, whatever the stated size says.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace testdata {

struct WaveCapture {
  uint32_t riffSize = 0;
  uint32_t dataSize = 0;
  std::vector<int16_t> samples;  // interleaved, to the end of the file
  size_t fileBytes = 0;

  // The samples the data chunk's stated size covers (fewer when the file is shorter).
  std::vector<int16_t> statedSamples() const {
    const size_t count = std::min<size_t>(samples.size(), dataSize / 2);
    return {samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(count)};
  }
};

// Nothing when the file is not RIFF WAVE or has no data chunk header.
inline std::optional<WaveCapture> readWaveCapture(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto field = [&data](size_t at, int width) {
    uint32_t value = 0;
    for (int i = 0; i < width; ++i) value |= uint32_t(static_cast<uint8_t>(data[at + i])) << (8 * i);
    return value;
  };
  if (data.size() < 12 || data.compare(0, 4, "RIFF") != 0 || data.compare(8, 4, "WAVE") != 0) return std::nullopt;
  for (size_t at = 12; at + 8 <= data.size();) {
    const uint32_t size = field(at + 4, 4);
    if (data.compare(at, 4, "data") == 0) {
      WaveCapture capture;
      capture.riffSize = field(4, 4);
      capture.dataSize = size;
      capture.fileBytes = data.size();
      for (size_t p = at + 8; p + 2 <= data.size(); p += 2)
        capture.samples.push_back(static_cast<int16_t>(field(p, 2)));
      return capture;
    }
    at += 8 + size + (size & 1);
  }
  return std::nullopt;
}

}  // namespace testdata
