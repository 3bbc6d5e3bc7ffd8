// Tracker modules (MOD, XM, S3M, IT, MPTM and the other formats libopenmpt reads) rendered by
// libopenmpt as stereo float at the caller's rate. A song plays once: one that jumps back to an
// earlier pattern ends where it would start to repeat, and notes still sounding then fade out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace openmpt {
class module;
}

namespace tl::host::module {

// The file-name extensions libopenmpt reads, lower case without the dot, as it reports them.
const std::vector<std::string>& moduleExtensions();
// Whether `extension` (lower case, without the dot) is one of them.
bool readsModuleExtension(std::string_view extension);

// Not thread-safe: its owner serialises every call.
class ModuleDecoder {
 public:
  // Null when the path names no regular file or libopenmpt cannot load it; `why` says which.
  static std::unique_ptr<ModuleDecoder> open(const std::string& hostPath, int sampleRateHz, std::string* why = nullptr);
  ~ModuleDecoder();
  ModuleDecoder(const ModuleDecoder&) = delete;
  ModuleDecoder& operator=(const ModuleDecoder&) = delete;

  // Copies up to `frames` interleaved stereo frames into `stereo`; fewer only at the song's end.
  size_t read(float* stereo, size_t frames);
  // No frame is left (renders the next chunk to find out).
  bool finished();
  int sampleRateHz() const { return sampleRateHz_; }
  // Frames handed out by read() so far.
  uint64_t framesRead() const { return framesRead_; }
  // The length of one play through the song, in milliseconds, as libopenmpt estimates it.
  uint32_t lengthMs() const;

 private:
  explicit ModuleDecoder(int sampleRateHz);
  // Renders the next chunk; false when the song has ended.
  bool renderChunk();

  std::ostream discardedLog_{nullptr};  // libopenmpt's warnings, dropped; declared first to outlive the song
  std::unique_ptr<openmpt::module> song_;
  int sampleRateHz_ = 0;
  std::vector<float> chunk_;  // one rendered chunk, stereo
  size_t chunkFrames_ = 0;    // frames in chunk_
  size_t readFrames_ = 0;     // of which already read
  uint64_t framesRead_ = 0;
  bool ended_ = false;
};

}  // namespace tl::host::module
