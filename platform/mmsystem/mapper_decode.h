// The wave mapper's decoders: any playable format to stereo float frames at the source rate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "mapper_format.h"

namespace tl::mmsystem {

class FrameDecoder {
 public:
  // Decodes from `data` (`bytes` long, never read beyond); the buffer must outlive the decoder.
  FrameDecoder(const WaveFormatInfo& format, const uint8_t* data, uint64_t bytes);
  uint64_t frameCount() const { return frameCount_; }
  // Writes frames [first, first + count) as interleaved stereo floats; frames past the end are silence.
  void decode(uint64_t first, size_t count, float* stereo);
  // Adds frames [first, first + count) into `mix` (frames past the end add nothing).
  void decodeAdding(uint64_t first, size_t count, float* mix);

 private:
  template <bool kAdd>
  void decodeRun(uint64_t first, size_t count, float* stereo);
  // PCM, float and the laws: one frame's channels.
  void decodeFrame(uint64_t frame, float* channels);
  void decodeAdpcmBlock(uint64_t block);
  void toStereo(const float* channels, float* stereo) const;

  WaveFormatInfo format_;
  const uint8_t* data_;
  uint64_t bytes_;
  uint64_t frameCount_;
  // One decoded ADPCM block (16-bit samples, interleaved), and which block it is.
  std::vector<int16_t> blockSamples_;
  uint64_t cachedBlock_ = UINT64_MAX;
};

}  // namespace tl::mmsystem
