// The wav: driver's capture file: RIFF WAVE, PCM 16-bit, stereo, 44,100 Hz. The header is kept
// valid while it grows, so a run that ends early still leaves a readable file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tl::host {

class WavCapture {
 public:
  // Check isOpen() afterwards.
  explicit WavCapture(const std::string& path);
  ~WavCapture();
  WavCapture(const WavCapture&) = delete;
  WavCapture& operator=(const WavCapture&) = delete;

  bool isOpen() const { return fd_ >= 0; }
  // Converts full-scale floats to 16-bit samples (rounded, clipped) and appends them.
  void append(const float* stereo, size_t frames);

 private:
  void writeHeader();

  int fd_ = -1;
  uint32_t dataBytes_ = 0;
};

}  // namespace tl::host
