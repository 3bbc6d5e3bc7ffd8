// Compressed and uncompressed sound files (Ogg Vorbis, Opus, FLAC, MP3, AIFF, AU, CAF, ...)
// decoded by libsndfile one chunk at a time as the reader asks for frames, as stereo float at
// the file's own rate. The file is never held in memory whole. libsndfile lives in the module
// "decode" (tonlark-decode.so), loaded when the first such file is opened.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "audio/frame_source.h"
#include "runtime/host_module_abi.h"
#include "runtime/media_tags.h"

namespace tl::host::decode {

// Frames at the file's own rate (rateHz()): one channel goes to both sides, more than two are
// averaged, the even ones to the left and the odd ones to the right. failed(): the stream broke
// off before the length its header announced.
class StreamDecoder : public audio::FrameSource {
 public:
  // Null when the path names no regular file, the decoder module cannot be loaded or libsndfile
  // cannot decode the file; `why` says which.
  static std::unique_ptr<StreamDecoder> open(const std::string& hostPath, std::string* why = nullptr);
  virtual int channels() const = 0;
  // The strings libsndfile read from the file (Vorbis comments of Ogg and FLAC, ID3 of MP3, ...):
  // title, artist, album, track number and genre, each cut to kMaxTagBytes, not yet made valid.
  virtual runtime::MediaTags tags() const = 0;
};

// What the module offers.
class DecoderModule {
 public:
  static constexpr runtime::HostModuleAbi kAbi{"decode", 3, "the decoder module"};

  // A decoder reading the open regular file `fd`, which it owns from now on (and closes even
  // when it fails); null when libsndfile cannot decode it, with the reason in `why`.
  virtual std::unique_ptr<StreamDecoder> openDescriptor(int fd, std::string* why) = 0;

 protected:
  ~DecoderModule() = default;
};

// The module, loaded on the first call; null (and logged) when it cannot be loaded.
DecoderModule* decoderModule();

}  // namespace tl::host::decode
