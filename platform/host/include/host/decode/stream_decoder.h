// Compressed and uncompressed sound files (Ogg Vorbis, Opus, FLAC, MP3, AIFF, AU, CAF, ...)
// decoded by libsndfile one chunk at a time as the reader asks for frames, as stereo float at
// the file's own rate. The file is never held in memory whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/regular_file.h"

typedef struct sf_private_tag SNDFILE;

namespace tl::host::decode {

// Not thread-safe: its owner serialises every call.
class StreamDecoder {
 public:
  // Null when the path names no regular file or libsndfile cannot decode it; `why` says which.
  static std::unique_ptr<StreamDecoder> open(const std::string& hostPath, std::string* why = nullptr);
  ~StreamDecoder();
  StreamDecoder(const StreamDecoder&) = delete;
  StreamDecoder& operator=(const StreamDecoder&) = delete;

  // Copies up to `frames` interleaved stereo frames into `stereo`: one channel goes to both
  // sides, more than two are averaged, the even ones to the left and the odd ones to the right.
  // Fewer frames only at the end of the stream.
  size_t read(float* stereo, size_t frames);
  // No frame is left (decodes the next chunk to find out).
  bool finished();
  // The stream broke off before the length its header announced.
  bool failed() const { return failed_; }
  int sampleRateHz() const { return sampleRateHz_; }
  int channels() const { return channels_; }
  // The length the header announces; 0 when it does not say.
  uint64_t announcedFrames() const { return announcedFrames_; }

 private:
  StreamDecoder() = default;
  // Decodes the next chunk; false when the stream has ended.
  bool decodeChunk();

  base::RegularFile source_;
  SNDFILE* file_ = nullptr;  // reads source_, so it is closed first
  int sampleRateHz_ = 0;
  int channels_ = 0;
  uint64_t announcedFrames_ = 0;
  uint64_t framesDecoded_ = 0;
  std::vector<float> decoded_;  // one chunk as the file has it
  std::vector<float> stereo_;   // that chunk as stereo
  size_t stereoFrames_ = 0;     // frames in stereo_
  size_t readFrames_ = 0;       // of which already read
  bool ended_ = false;
  bool failed_ = false;
};

}  // namespace tl::host::decode
