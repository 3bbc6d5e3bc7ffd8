/*
 * Converts WAVE sample data in PCM, float, mu-law, A-law, IMA ADPCM or MS ADPCM into interleaved
 * stereo floats. FrameDecoder reads from the caller's buffer through data_. decode and
 * decodeAdding cut the request down to the frames present and pass it to decodeRun, which takes
 * one of three paths: a fast path for 8- and 16-bit PCM of one or two channels; an ADPCM path that
 * decodes a whole block into blockSamples_ and reuses it while frames stay in that block; or a
 * frame-by-frame path through decodeFrame and toStereo.
 */
#include "mapper_decode.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tl::mmsystem {
namespace {

// Expands an 8-bit mu-law code, stored with its bits inverted, into a 16-bit linear sample: bits 0
// to 3 give the mantissa, bits 4 to 6 the shift, and the top bit makes the result negative.
int16_t muLawToLinear(uint8_t code) {
  const unsigned u = static_cast<uint8_t>(~code);
  const int magnitude = static_cast<int>((((u & 0x0F) << 3) + 0x84) << ((u & 0x70) >> 4)) - 0x84;
  return static_cast<int16_t>((u & 0x80) ? -magnitude : magnitude);
}

// Expands an 8-bit A-law code after undoing its XOR. Segment 0 is linear, each higher segment
// doubles the scale, and here a set top bit gives a positive result.
int16_t aLawToLinear(uint8_t code) {
  const unsigned a = code ^ 0x55u;
  const unsigned segment = (a & 0x70) >> 4;
  int magnitude = static_cast<int>((a & 0x0F) << 4);
  magnitude = segment == 0 ? magnitude + 8 : (magnitude + 0x108) << (segment - 1);
  return static_cast<int16_t>((a & 0x80) ? magnitude : -magnitude);
}

int16_t clamp16(int value) { return static_cast<int16_t>(std::clamp(value, -32768, 32767)); }

constexpr int kImaIndexStep[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};
constexpr int kImaStepSize[89] = {
    7,    8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,   28,
    31,   34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,  118,
    130,  143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,  494,
    544,  598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878, 2066,
    2272, 2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845, 8630,
    9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
constexpr int64_t kMaxMsDelta = 1 << 24;  // far beyond any step a real encoder makes
constexpr int64_t kMsAdaptation[16] = {230, 230, 230, 230, 307, 409, 512, 614, 768, 614, 512, 409, 307, 230, 230, 230};

// Per-channel IMA state: the last sample and an index into kImaStepSize, held within its 89
// entries.
struct ImaChannel {
  int predictor = 0;
  int index = 0;
  // Bits 0 to 2 of the nibble build the difference and bit 3 gives its sign; e.g. with step 16 and
  // nibble 0101, delta is 2 + 16 + 4 = 22, so the predictor rises by 22.
  int16_t next(unsigned nibble) {
    const int step = kImaStepSize[index];
    int delta = step >> 3;
    if (nibble & 4) delta += step;
    if (nibble & 2) delta += step >> 1;
    if (nibble & 1) delta += step >> 2;
    predictor = clamp16((nibble & 8) ? predictor - delta : predictor + delta);
    index = std::clamp(index + kImaIndexStep[nibble], 0, 88);
    return static_cast<int16_t>(predictor);
  }
};

// Decodes one IMA ADPCM block of `bytes` bytes (possibly the short last one) into `out`.
void decodeImaBlock(const uint8_t* block, uint64_t bytes, unsigned channels, std::vector<int16_t>& out) {
  ImaChannel state[kMaxChannels];
  const uint64_t headerBytes = 4 * channels;
  const uint64_t groups = (bytes - headerBytes) / headerBytes;  // 4 bytes (8 samples) per channel each
  // Frames are interleaved by channel; e.g. a 512-byte stereo block has an 8-byte header and 63
  // groups, so 1 + 63 * 8 = 505 frames.
  out.assign((1 + groups * 8) * channels, 0);
  for (unsigned c = 0; c < channels; ++c) {
    const uint8_t* header = block + 4 * c;
    // Each channel's header gives a little-endian starting sample, which is also its first output
    // sample, and a step index clamped to 88.
    state[c].predictor = static_cast<int16_t>(header[0] | header[1] << 8);
    state[c].index = std::min<int>(header[2], 88);
    out[c] = static_cast<int16_t>(state[c].predictor);
  }
  const uint8_t* data = block + headerBytes;
  for (uint64_t g = 0; g < groups; ++g) {
    for (unsigned c = 0; c < channels; ++c) {
      const uint8_t* word = data + (g * channels + c) * 4;
      for (unsigned i = 0; i < 8; ++i) {
        const unsigned nibble = (word[i / 2] >> ((i % 2) * 4)) & 0x0F;
        out[(1 + g * 8 + i) * channels + c] = state[c].next(nibble);
      }
    }
  }
}

// Decodes one MS ADPCM block into `out`; a predictor outside the table decodes as silence.
void decodeMsBlock(const uint8_t* block, uint64_t bytes, unsigned channels,
                   const std::vector<MsAdpcmCoefficients>& table, std::vector<int16_t>& out) {
  const uint64_t headerBytes = 7 * channels;
  // Each channel's header holds a predictor byte and then the little-endian delta, sample1 and
  // sample2 words; sample2 and then sample1 are the first two frames, and each later byte holds
  // two samples. E.g. a 256-byte mono block gives 2 + 249 * 2 = 500 frames.
  const uint64_t frames = 2 + (bytes - headerBytes) * 2 / channels;
  out.assign(frames * channels, 0);
  // 64-bit arithmetic: a corrupt block can drive the step size and the prediction far out of range.
  int64_t coef1[2], coef2[2], delta[2], sample1[2], sample2[2];
  bool valid[2];
  for (unsigned c = 0; c < channels; ++c) {
    const unsigned predictor = block[c];
    valid[c] = predictor < table.size();
    coef1[c] = valid[c] ? table[predictor].first : 0;
    coef2[c] = valid[c] ? table[predictor].second : 0;
    auto word = [&](unsigned offset) { return static_cast<int16_t>(block[offset] | block[offset + 1] << 8); };
    delta[c] = word(channels + 2 * c);
    sample1[c] = word(3 * channels + 2 * c);
    sample2[c] = word(5 * channels + 2 * c);
    out[c] = static_cast<int16_t>(sample2[c]);
    out[channels + c] = static_cast<int16_t>(sample1[c]);
  }
  const uint8_t* data = block + headerBytes;
  const uint64_t nibbles = (frames - 2) * channels;
  for (uint64_t n = 0; n < nibbles; ++n) {
    const unsigned c = static_cast<unsigned>(n % channels);
    // High nibble first; the nibbles alternate between channels, so in stereo one byte holds a
    // left and a right sample.
    const unsigned code = (n % 2 == 0) ? data[n / 2] >> 4 : data[n / 2] & 0x0F;
    // Codes 8 to 15 stand for -8 to -1.
    const int64_t signedCode = code >= 8 ? static_cast<int64_t>(code) - 16 : static_cast<int64_t>(code);
    const int64_t predicted = (sample1[c] * coef1[c] + sample2[c] * coef2[c]) >> 8;
    const int16_t sample = static_cast<int16_t>(std::clamp<int64_t>(predicted + signedCode * delta[c], -32768, 32767));
    sample2[c] = sample1[c];
    sample1[c] = sample;
    // The step is scaled by the code's kMsAdaptation entry over 256, then held between 16 and
    // kMaxMsDelta.
    delta[c] = std::clamp<int64_t>((kMsAdaptation[code] * delta[c]) >> 8, 16, kMaxMsDelta);
    out[2 * channels + n] = valid[c] ? static_cast<int16_t>(sample) : 0;
  }
}

}  // namespace

FrameDecoder::FrameDecoder(const WaveFormatInfo& format, const uint8_t* data, uint64_t bytes)
    : format_(format), data_(data), bytes_(bytes), frameCount_(framesInBuffer(format, bytes)) {
  // A block decodes to at most two samples a byte (and its header's): the audio thread that
  // decodes it then has room already.
  if (format_.encoding == SampleEncoding::ImaAdpcm || format_.encoding == SampleEncoding::MsAdpcm)
    blockSamples_.reserve(2 * size_t(format_.blockAlign) + 2 * format_.channels);
}

void FrameDecoder::decodeAdpcmBlock(uint64_t block) {
  // Consecutive calls within one block decode it only once.
  if (block == cachedBlock_) return;
  const uint64_t offset = block * format_.blockAlign;
  // The last block may be shorter than blockAlign, and only the bytes left are decoded.
  const uint64_t bytes = std::min<uint64_t>(format_.blockAlign, bytes_ - offset);
  if (format_.encoding == SampleEncoding::ImaAdpcm)
    decodeImaBlock(data_ + offset, bytes, format_.channels, blockSamples_);
  else
    decodeMsBlock(data_ + offset, bytes, format_.channels, format_.coefficients, blockSamples_);
  cachedBlock_ = block;
}

void FrameDecoder::decodeFrame(uint64_t frame, float* channels) {
  const unsigned count = format_.channels;
  const uint8_t* p = data_ + frame * format_.blockAlign;
  for (unsigned c = 0; c < count; ++c) {
    float value = 0.0f;
    switch (format_.encoding) {
      case SampleEncoding::Pcm:
        switch (format_.bitsPerSample) {
          case 8:
            // 8-bit PCM is unsigned around 128, so 0 gives -1.0 and 255 gives 0.9921875.
            value = (p[0] - 128) / 128.0f;
            break;
          case 16:
            value = static_cast<int16_t>(p[0] | p[1] << 8) / 32768.0f;
            break;
          case 24:
            // The three bytes fill the top of an int32, so dividing by 2^31 gives the same scale
            // as a 32-bit sample.
            value = static_cast<float>(static_cast<int32_t>(p[0] << 8 | p[1] << 16 | p[2] << 24) / 2147483648.0);
            break;
          default:
            value = static_cast<float>(static_cast<int32_t>(p[0] | p[1] << 8 | p[2] << 16 | p[3] << 24) / 2147483648.0);
            break;
        }
        break;
      case SampleEncoding::Float:
        if (format_.bitsPerSample == 32) {
          float f;
          std::memcpy(&f, p, 4);
          value = f;
        } else {
          double d;
          std::memcpy(&d, p, 8);
          value = static_cast<float>(d);
        }
        // Full scale is what any output can play; beyond it, sums of channels and filter taps
        // would overflow to infinity.
        value = std::isfinite(value) ? std::clamp(value, -1.0f, 1.0f) : 0.0f;
        break;
      case SampleEncoding::MuLaw:
        value = muLawToLinear(p[0]) / 32768.0f;
        break;
      case SampleEncoding::ALaw:
        value = aLawToLinear(p[0]) / 32768.0f;
        break;
      // Any other encoding gives silence.
      default:
        break;
    }
    channels[c] = value;
    p += format_.bitsPerSample / 8;
  }
}

// Mono goes to both sides unchanged; surround layouts (the WAVE channel order) fold into two
// sides with centre and surround channels at -3 dB, the LFE channel left out, each side
// scaled so that it cannot exceed full scale.
void FrameDecoder::toStereo(const float* ch, float* stereo) const {
  constexpr float kMinus3dB = 0.70710678f;
  float left = 0.0f, right = 0.0f, scale = 1.0f;
  switch (format_.channels) {
    case 1:
      left = right = ch[0];
      break;
    case 2:
      left = ch[0];
      right = ch[1];
      break;
    case 3:  // FL FR FC
      left = ch[0] + kMinus3dB * ch[2];
      right = ch[1] + kMinus3dB * ch[2];
      // Each side can reach 1 + 0.7071, about 1.707, and scale brings that back to 1.0.
      scale = 1.0f / (1.0f + kMinus3dB);
      break;
    case 4:  // FL FR BL BR
      left = ch[0] + kMinus3dB * ch[2];
      right = ch[1] + kMinus3dB * ch[3];
      scale = 1.0f / (1.0f + kMinus3dB);
      break;
    case 5:  // FL FR FC BL BR
      left = ch[0] + kMinus3dB * (ch[2] + ch[3]);
      right = ch[1] + kMinus3dB * (ch[2] + ch[4]);
      // With two channels at -3 dB on each side, the largest sum is about 2.414, so scale is about
      // 0.414.
      scale = 1.0f / (1.0f + 2 * kMinus3dB);
      break;
    case 6:  // FL FR FC LFE BL BR
      left = ch[0] + kMinus3dB * (ch[2] + ch[4]);
      right = ch[1] + kMinus3dB * (ch[2] + ch[5]);
      scale = 1.0f / (1.0f + 2 * kMinus3dB);
      break;
    case 7:  // FL FR FC LFE BC SL SR
      left = ch[0] + kMinus3dB * (ch[2] + ch[4] + ch[5]);
      right = ch[1] + kMinus3dB * (ch[2] + ch[4] + ch[6]);
      scale = 1.0f / (1.0f + 3 * kMinus3dB);
      break;
    default:  // FL FR FC LFE BL BR SL SR
      left = ch[0] + kMinus3dB * (ch[2] + ch[4] + ch[6]);
      right = ch[1] + kMinus3dB * (ch[2] + ch[5] + ch[7]);
      scale = 1.0f / (1.0f + 3 * kMinus3dB);
      break;
  }
  stereo[0] = left * scale;
  stereo[1] = right * scale;
}

template <bool kAdd>
void FrameDecoder::decodeRun(uint64_t first, size_t count, float* stereo) {
  // kAdd is fixed at compile time: true mixes into the buffer, false overwrites it.
  auto put = [stereo](size_t i, float left, float right) {
    if constexpr (kAdd) {
      stereo[2 * i] += left;
      stereo[2 * i + 1] += right;
    } else {
      stereo[2 * i] = left;
      stereo[2 * i + 1] = right;
    }
  };
  const unsigned channels = format_.channels;
  float frame[kMaxChannels];
  float pair[2];
  if (format_.encoding == SampleEncoding::ImaAdpcm || format_.encoding == SampleEncoding::MsAdpcm) {
    for (size_t i = 0; i < count;) {
      // With 505 samples per block, frame 1000 is block 1 at offset 495, so a request for 20
      // frames takes 10 from block 1 and the next 10 from block 2.
      decodeAdpcmBlock((first + i) / format_.samplesPerBlock);
      const size_t offset = static_cast<size_t>((first + i) % format_.samplesPerBlock);
      // Bounded by the frames actually decoded, which for a short last block are fewer than
      // samplesPerBlock.
      const size_t run = std::min(count - i, blockSamples_.size() / channels - offset);
      const int16_t* samples = blockSamples_.data() + offset * channels;
      for (size_t j = 0; j < run; ++j, samples += channels) {
        if (channels <= 2) {
          // For mono, samples[channels - 1] is samples[0], so both sides get the same value.
          put(i + j, samples[0] / 32768.0f, samples[channels - 1] / 32768.0f);
        } else {
          for (unsigned c = 0; c < channels; ++c) frame[c] = samples[c] / 32768.0f;
          toStereo(frame, pair);
          put(i + j, pair[0], pair[1]);
        }
      }
      i += run;
    }
  } else if (format_.encoding == SampleEncoding::Pcm && format_.bitsPerSample == 16 && channels <= 2) {
    const uint8_t* p = data_ + first * format_.blockAlign;
    // Byte offset of the right sample: 2 for stereo, 0 for mono.
    const unsigned right = 2 * (channels - 1);
    for (size_t i = 0; i < count; ++i, p += format_.blockAlign)
      put(i, static_cast<int16_t>(p[0] | p[1] << 8) / 32768.0f,
          static_cast<int16_t>(p[right] | p[right + 1] << 8) / 32768.0f);
  } else if (format_.encoding == SampleEncoding::Pcm && format_.bitsPerSample == 8 && channels <= 2) {
    const uint8_t* p = data_ + first * channels;
    for (size_t i = 0; i < count; ++i, p += channels) put(i, (p[0] - 128) / 128.0f, (p[channels - 1] - 128) / 128.0f);
  } else {
    for (size_t i = 0; i < count; ++i) {
      decodeFrame(first + i, frame);
      toStereo(frame, pair);
      put(i, pair[0], pair[1]);
    }
  }
}

// With 100 frames, first 90 and count 20, frames 90 to 99 are decoded and the last 10 pairs are
// set to 0; when first is at or past the end, every pair is set to 0.
void FrameDecoder::decode(uint64_t first, size_t count, float* stereo) {
  const size_t available =
      first < frameCount_ ? static_cast<size_t>(std::min<uint64_t>(count, frameCount_ - first)) : 0;
  decodeRun<false>(first, available, stereo);
  std::fill(stereo + 2 * available, stereo + 2 * count, 0.0f);
}

// Like decode, but adds into mix and leaves the pairs past the end untouched.
void FrameDecoder::decodeAdding(uint64_t first, size_t count, float* mix) {
  const size_t available =
      first < frameCount_ ? static_cast<size_t>(std::min<uint64_t>(count, frameCount_ - first)) : 0;
  decodeRun<true>(first, available, mix);
}

}  // namespace tl::mmsystem
