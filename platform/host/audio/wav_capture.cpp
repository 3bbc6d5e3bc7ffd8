#include "wav_capture.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "audio/audio_mixer.h"

namespace tl::host {
namespace {

constexpr uint32_t kHeaderBytes = 44;
constexpr uint32_t kFrameBytes = 2 * audio::kMixChannels;
// The largest data size whose RIFF size still fits in 32 bits.
constexpr uint32_t kMaxDataBytes = (0xFFFFFFFFu - (kHeaderBytes - 8)) / kFrameBytes * kFrameBytes;
// A second of output: one write of the samples and one of the header for each.
constexpr size_t kBatchBytes = size_t{audio::kMixRateHz} * kFrameBytes;

void putWord(uint8_t* at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}

void putDword(uint8_t* at, uint32_t value) {
  putWord(at, static_cast<uint16_t>(value));
  putWord(at + 2, static_cast<uint16_t>(value >> 16));
}

bool writeAll(int fd, const void* data, size_t bytes, off_t offset) {
  const char* p = static_cast<const char*>(data);
  while (bytes > 0) {
    ssize_t done = ::pwrite(fd, p, bytes, offset);
    if (done <= 0) return false;
    p += done;
    bytes -= static_cast<size_t>(done);
    offset += done;
  }
  return true;
}

// Rounded to the nearest, ties to even, as nearbyint rounds by default: adding and taking away
// 1.5 * 2^23 leaves no fraction for any value the clamp lets through, without a call per sample.
int16_t toSample(float value) {
  constexpr float kRounder = 12582912.0f;
  const float clamped = std::clamp(value * 32768.0f, -32768.0f, 32767.0f);
  return static_cast<int16_t>((clamped + kRounder) - kRounder);
}

}  // namespace

WavCapture::WavCapture(const std::string& path) {
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd_ >= 0) writeHeader();
  pending_.reserve(kBatchBytes + 1024 * kFrameBytes);
}

WavCapture::~WavCapture() {
  if (fd_ < 0) return;
  flush();
  ::close(fd_);
}

void WavCapture::writeHeader() {
  uint8_t header[kHeaderBytes];
  std::memcpy(header, "RIFF", 4);
  putDword(header + 4, kHeaderBytes - 8 + writtenBytes_);
  std::memcpy(header + 8, "WAVEfmt ", 8);
  putDword(header + 16, 16);
  putWord(header + 20, 1);
  putWord(header + 22, audio::kMixChannels);
  putDword(header + 24, audio::kMixRateHz);
  putDword(header + 28, audio::kMixRateHz * kFrameBytes);
  putWord(header + 32, kFrameBytes);
  putWord(header + 34, 16);
  std::memcpy(header + 36, "data", 4);
  putDword(header + 40, writtenBytes_);
  writeAll(fd_, header, sizeof header, 0);
}

void WavCapture::append(const float* stereo, size_t frames) {
  if (fd_ < 0) return;
  frames = std::min<size_t>(frames, (kMaxDataBytes - writtenBytes_ - pending_.size()) / kFrameBytes);
  if (frames == 0) return;
  const size_t start = pending_.size();
  pending_.resize(start + frames * kFrameBytes);
  uint8_t* out = pending_.data() + start;
  for (size_t i = 0; i < frames * audio::kMixChannels; ++i)
    putWord(out + 2 * i, static_cast<uint16_t>(toSample(stereo[i])));
  if (pending_.size() >= kBatchBytes) flush();
}

void WavCapture::flush() {
  if (fd_ < 0 || pending_.empty()) return;
  // A failed write loses this batch only; the header keeps counting what the file holds.
  if (writeAll(fd_, pending_.data(), pending_.size(), kHeaderBytes + static_cast<off_t>(writtenBytes_))) {
    writtenBytes_ += static_cast<uint32_t>(pending_.size());
    writeHeader();
  }
  pending_.clear();
}

}  // namespace tl::host
