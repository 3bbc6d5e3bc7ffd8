// The wave mapper's reading of a format record: what it is and whether it can be played.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace tl::mmsystem {

enum class SampleEncoding { Pcm, Float, MuLaw, ALaw, ImaAdpcm, MsAdpcm };

struct MsAdpcmCoefficients {
  int16_t first;
  int16_t second;
};

struct WaveFormatInfo {
  uint16_t tag = 0;  // as the record gives it (WAVE_FORMAT_EXTENSIBLE stays so)
  SampleEncoding encoding = SampleEncoding::Pcm;
  unsigned channels = 0;
  uint32_t rateHz = 0;
  uint32_t avgBytesPerSec = 0;
  unsigned blockAlign = 0;     // bytes per frame (PCM, float, the laws) or per ADPCM block
  unsigned bitsPerSample = 0;  // container bits; 4 for ADPCM
  unsigned samplesPerBlock = 1;
  std::vector<MsAdpcmCoefficients> coefficients;  // MS ADPCM only
};

constexpr unsigned kMaxChannels = 8;
constexpr uint32_t kMinRateHz = 1000;
constexpr uint32_t kMaxRateHz = 384000;

// The format a record of `bytes` bytes describes, when the mapper can play it. Never reads past
// `bytes`; a record shorter than its tag needs (14 bytes, 16 for PCM, float and the laws, the
// cbSize extension for ADPCM and the extensible form) is refused.
std::optional<WaveFormatInfo> readWaveFormat(const void* record, size_t bytes);

// The bytes a record of this tag needs, reading only the tag and (for tags with an extension) cbSize.
size_t formatRecordBytesNeeded(const void* record);

// Whole frames a buffer of `bytes` bytes holds in this format (a trailing partial frame or
// ADPCM block header is not played).
uint64_t framesInBuffer(const WaveFormatInfo& format, uint64_t bytes);

}  // namespace tl::mmsystem
