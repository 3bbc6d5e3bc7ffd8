/*
 * Checks a raw little-endian format record and turns it into a WaveFormatInfo when the mapper can
 * play it, and counts the frames a buffer in that format holds. readWaveFormat reads the 14-byte
 * base and the bits per sample, then hands the tag to one helper. That helper checks the bits,
 * block layout and cbSize extension for its encoding and fills in encoding, blockAlign,
 * samplesPerBlock and the MS ADPCM coefficients. RecordReader checks no bounds, so every read is
 * preceded by a size test.
 */
#include "mapper_format.h"

#include <cstring>

namespace tl::mmsystem {
namespace {

constexpr uint16_t kTagPcm = 0x0001;
constexpr uint16_t kTagMsAdpcm = 0x0002;
constexpr uint16_t kTagFloat = 0x0003;
constexpr uint16_t kTagALaw = 0x0006;
constexpr uint16_t kTagMuLaw = 0x0007;
constexpr uint16_t kTagImaAdpcm = 0x0011;
constexpr uint16_t kTagExtensible = 0xFFFE;

constexpr size_t kBaseRecordBytes = 14;      // tag, channels, rate, average rate, block align
constexpr size_t kBitsRecordBytes = 16;      // ... and bits per sample
constexpr size_t kExtendedRecordBytes = 18;  // ... and cbSize
// The sub-format GUID of the extensible form: the tag in its first two bytes, then this tail.
constexpr uint8_t kSubFormatTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                        0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// Little-endian reads at byte offsets with no check against size_; callers test size() or
// hasExtension first.
class RecordReader {
 public:
  RecordReader(const void* record, size_t bytes) : bytes_(static_cast<const uint8_t*>(record)), size_(bytes) {}
  size_t size() const { return size_; }
  uint16_t word(size_t at) const { return static_cast<uint16_t>(bytes_[at] | bytes_[at + 1] << 8); }
  uint32_t dword(size_t at) const { return word(at) | static_cast<uint32_t>(word(at + 2)) << 16; }
  const uint8_t* at(size_t offset) const { return bytes_ + offset; }

 private:
  const uint8_t* bytes_;
  size_t size_;
};

// True when cbSize announces at least `extra` bytes beyond the 18 and the record holds them.
bool hasExtension(const RecordReader& record, size_t extra) {
  if (record.size() < kExtendedRecordBytes) return false;
  size_t cbSize = record.word(16);
  // Both must hold: cbSize 22 in a 30-byte record fails, as the announced bytes would end at byte
  // 40.
  return cbSize >= extra && record.size() >= kExtendedRecordBytes + extra;
}

bool readPlainSamples(WaveFormatInfo& format, SampleEncoding encoding) {
  format.encoding = encoding;
  switch (encoding) {
    case SampleEncoding::Pcm:
      if (format.bitsPerSample != 8 && format.bitsPerSample != 16 && format.bitsPerSample != 24 &&
          format.bitsPerSample != 32)
        return false;
      break;
    case SampleEncoding::Float:
      if (format.bitsPerSample != 32 && format.bitsPerSample != 64) return false;
      break;
    default:
      if (format.bitsPerSample != 8) return false;
      break;
  }
  // The frame size follows from channels and bits; a careless block align is not trusted.
  format.blockAlign = format.channels * format.bitsPerSample / 8;
  return true;
}

bool readImaAdpcm(WaveFormatInfo& format, const RecordReader& record) {
  // IMA keeps a 4-byte header per channel, and the data after it must come in whole chunks of 4
  // bytes per channel.
  if (!hasExtension(record, 2) || format.bitsPerSample != 4) return false;
  const unsigned headerBytes = 4 * format.channels;
  if (format.blockAlign <= headerBytes || (format.blockAlign - headerBytes) % headerBytes != 0) return false;
  format.encoding = SampleEncoding::ImaAdpcm;
  // Each data byte holds two samples and the header one more: mono with blockAlign 256 gives 252 *
  // 2 / 1 + 1 = 505.
  format.samplesPerBlock = (format.blockAlign - headerBytes) * 2 / format.channels + 1;
  return true;
}

bool readMsAdpcm(WaveFormatInfo& format, const RecordReader& record) {
  if (!hasExtension(record, 4) || format.bitsPerSample != 4 || format.channels > 2) return false;
  const size_t count = record.word(20);
  // The coefficient pairs start at byte 22 and end at 22 + 4 * count, so the extension must cover
  // them all.
  if (count == 0 || !hasExtension(record, 4 + 4 * count)) return false;
  const unsigned headerBytes = 7 * format.channels;
  if (format.blockAlign <= headerBytes) return false;
  format.encoding = SampleEncoding::MsAdpcm;
  // The 7-byte header of each channel carries two samples: mono with blockAlign 256 gives 249 * 2
  // + 2 = 500.
  format.samplesPerBlock = (format.blockAlign - headerBytes) * 2 / format.channels + 2;
  for (size_t i = 0; i < count; ++i) {
    format.coefficients.push_back(
        {static_cast<int16_t>(record.word(22 + 4 * i)), static_cast<int16_t>(record.word(24 + 4 * i))});
  }
  return true;
}

bool readExtensible(WaveFormatInfo& format, const RecordReader& record) {
  // With 22 extension bytes the record is at least 40 bytes long, which covers the sub-tag at 24
  // and the 14 tail bytes compared from 26.
  if (!hasExtension(record, 22)) return false;
  if (std::memcmp(record.at(26), kSubFormatTail, sizeof kSubFormatTail) != 0) return false;
  const uint16_t subTag = record.word(24);
  if (subTag == kTagPcm) return readPlainSamples(format, SampleEncoding::Pcm);
  if (subTag == kTagFloat) return readPlainSamples(format, SampleEncoding::Float);
  // Only PCM and float sub-formats play; format.tag keeps the extensible tag.
  return false;
}

}  // namespace

std::optional<WaveFormatInfo> readWaveFormat(const void* record, size_t bytes) {
  if (!record || bytes < kBaseRecordBytes) return std::nullopt;
  RecordReader reader(record, bytes);
  WaveFormatInfo format;
  format.tag = reader.word(0);
  format.channels = reader.word(2);
  format.rateHz = reader.dword(4);
  format.avgBytesPerSec = reader.dword(8);
  format.blockAlign = reader.word(12);
  if (format.channels < 1 || format.channels > kMaxChannels) return std::nullopt;
  if (format.rateHz < kMinRateHz || format.rateHz > kMaxRateHz) return std::nullopt;
  if (bytes < kBitsRecordBytes) return std::nullopt;  // every tag we play needs its bits per sample
  format.bitsPerSample = reader.word(14);
  bool playable = false;
  switch (format.tag) {
    case kTagPcm:
      playable = readPlainSamples(format, SampleEncoding::Pcm);
      break;
    case kTagFloat:
      playable = readPlainSamples(format, SampleEncoding::Float);
      break;
    case kTagMuLaw:
      playable = readPlainSamples(format, SampleEncoding::MuLaw);
      break;
    case kTagALaw:
      playable = readPlainSamples(format, SampleEncoding::ALaw);
      break;
    case kTagImaAdpcm:
      playable = readImaAdpcm(format, reader);
      break;
    case kTagMsAdpcm:
      playable = readMsAdpcm(format, reader);
      break;
    case kTagExtensible:
      playable = readExtensible(format, reader);
      break;
    default:
      break;
  }
  if (!playable) return std::nullopt;
  return format;
}

// Reads bytes 0 and 1, and bytes 16 and 17 for the ADPCM and extensible tags, so those bytes must
// be readable. An unknown tag answers 14, and readWaveFormat refuses such a record anyway.
size_t formatRecordBytesNeeded(const void* record) {
  const uint8_t* bytes = static_cast<const uint8_t*>(record);
  switch (static_cast<uint16_t>(bytes[0] | bytes[1] << 8)) {
    case kTagPcm:
    case kTagFloat:
    case kTagMuLaw:
    case kTagALaw:
      return kBitsRecordBytes;
    case kTagImaAdpcm:
    case kTagMsAdpcm:
    case kTagExtensible:
      return kExtendedRecordBytes + static_cast<size_t>(bytes[16] | bytes[17] << 8);
    default:
      return kBaseRecordBytes;
  }
}

// blockAlign is nonzero for any format readWaveFormat accepted: at least one byte per frame, or
// more than the header for ADPCM.
uint64_t framesInBuffer(const WaveFormatInfo& format, uint64_t bytes) {
  switch (format.encoding) {
    case SampleEncoding::ImaAdpcm: {
      const uint64_t headerBytes = 4 * format.channels;
      uint64_t frames = bytes / format.blockAlign * format.samplesPerBlock;
      const uint64_t rest = bytes % format.blockAlign;
      // A partial IMA block gives its header's frame plus 8 frames for each full
      // 4-byte-per-channel chunk. For mono with blockAlign 256, 600 bytes give 2 * 505 + 1 + 84 /
      // 4 * 8 = 1179.
      if (rest >= headerBytes) frames += 1 + (rest - headerBytes) / headerBytes * 8;
      return frames;
    }
    case SampleEncoding::MsAdpcm: {
      const uint64_t headerBytes = 7 * format.channels;
      uint64_t frames = bytes / format.blockAlign * format.samplesPerBlock;
      const uint64_t rest = bytes % format.blockAlign;
      // The header gives two frames and each further byte per channel two more: mono with
      // blockAlign 256 and 300 bytes gives 500 + 2 + 37 * 2 = 576.
      if (rest >= headerBytes) frames += 2 + (rest - headerBytes) * 2 / format.channels;
      return frames;
    }
    default:
      return bytes / format.blockAlign;
  }
}

}  // namespace tl::mmsystem
