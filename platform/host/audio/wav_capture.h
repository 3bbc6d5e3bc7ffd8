// The wav: driver's capture file: RIFF WAVE, PCM 16-bit, stereo, 44,100 Hz. Samples are kept in
// memory and written a second at a time, each write followed by a header that states exactly
// what the file holds, so a run that ends early still leaves a readable file of all but the last
// unwritten second; flush() writes the rest at once (the driver does when the clock comes to rest).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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
  // Writes every sample appended so far, then the header that counts them.
  void flush();

 private:
  void writeHeader();

  int fd_ = -1;
  uint32_t writtenBytes_ = 0;    // data bytes in the file, as its header states
  std::vector<uint8_t> pending_;  // converted samples not yet written
};

}  // namespace tl::host
