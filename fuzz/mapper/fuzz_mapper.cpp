// The wave mapper's format reading and decoders on fuzzed format records and sample data,
// rendering real output: once through the block stream (looped, resampled to the mixer's rate
// when the rate differs) and again through the decoder in pieces out of order.
//
// Input: one byte N, N bytes of format record, one control byte (bits 0-1: loops - 1; the
// rest: the size of the out-of-order pieces), then the sample data to the end.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "audio/audio_mixer.h"
#include "mmsystem/mapper_decode.h"
#include "mmsystem/mapper_format.h"
#include "mmsystem/mapper_stream.h"

namespace {

using tl::mmsystem::WaveFormatInfo;

constexpr size_t kRenderFrames = 6144;  // of the mixer's output
constexpr size_t kRenderChunk = 1024;
constexpr size_t kDecodeFrames = 4096;  // of the source, for the out-of-order comparison
// What a band-limited interpolation can make of full-scale input (the filter's overshoot).
constexpr float kResampledPeak = 4.0f;
constexpr float kFullScale = 1.0f + 1e-6f;

[[noreturn]] void fail(const char* why) {
  std::fprintf(stderr, "fuzz_mapper: %s\n", why);
  std::abort();
}

// Bytes copied to a block of exactly their size, so that any read past it is reported.
std::unique_ptr<uint8_t[]> exactCopy(const uint8_t* data, size_t size) {
  std::unique_ptr<uint8_t[]> copy(new uint8_t[size]);
  if (size) std::memcpy(copy.get(), data, size);
  return copy;
}

bool sameFormat(const WaveFormatInfo& a, const WaveFormatInfo& b) {
  if (a.tag != b.tag || a.encoding != b.encoding || a.channels != b.channels || a.rateHz != b.rateHz ||
      a.blockAlign != b.blockAlign || a.bitsPerSample != b.bitsPerSample || a.samplesPerBlock != b.samplesPerBlock ||
      a.coefficients.size() != b.coefficients.size())
    return false;
  for (size_t i = 0; i < a.coefficients.size(); ++i)
    if (a.coefficients[i].first != b.coefficients[i].first || a.coefficients[i].second != b.coefficients[i].second)
      return false;
  return true;
}

// A caller that vouches for the size its record's tag needs must read what the whole record
// says. (A record shorter than its cbSize announces is still read when it holds what the tag
// uses: files with a careless cbSize play.)
void checkBytesNeeded(const uint8_t* record, size_t size, const std::optional<WaveFormatInfo>& full) {
  if (size < 18) return;  // the tag's extension size lies at 16
  const size_t needed = tl::mmsystem::formatRecordBytesNeeded(record);
  if (needed > size) return;
  std::optional<WaveFormatInfo> trusted = tl::mmsystem::readWaveFormat(record, needed);
  if (trusted.has_value() != full.has_value() || (full && !sameFormat(*trusted, *full)))
    fail("the record read at the size it needs differs from the record read whole");
}

void checkSamples(const float* samples, size_t count, float peak) {
  for (size_t i = 0; i < count; ++i)
    if (!std::isfinite(samples[i]) || std::fabs(samples[i]) > peak) fail("a rendered sample is out of range");
}

void renderStream(const WaveFormatInfo& format, const uint8_t* data, size_t bytes, uint64_t loops) {
  tl::mmsystem::BlockStream stream(format, data, bytes, loops);
  const bool resampled = format.rateHz != tl::audio::kMixRateHz;
  const float peak = resampled ? kResampledPeak : kFullScale;
  std::vector<float> mix(kRenderChunk * 2);
  for (size_t done = 0; done < kRenderFrames && !stream.finished();) {
    std::fill(mix.begin(), mix.end(), 0.0f);
    const size_t rendered = stream.render(mix.data(), kRenderChunk);
    if (rendered > kRenderChunk) fail("the stream rendered more than it was asked for");
    checkSamples(mix.data(), mix.size(), peak);
    if (rendered == 0) break;
    done += rendered;
  }
}

// Decodes the first frames whole, then in pieces from the last to the first: the ADPCM block
// cache and the frame offsets must give the same samples either way.
void decodeOutOfOrder(const WaveFormatInfo& format, const uint8_t* data, size_t bytes, size_t piece) {
  tl::mmsystem::FrameDecoder decoder(format, data, bytes);
  const size_t frames = static_cast<size_t>(std::min<uint64_t>(decoder.frameCount() + 3, kDecodeFrames));
  std::vector<float> whole(frames * 2), pieces(frames * 2, -9.0f);
  decoder.decode(0, frames, whole.data());
  checkSamples(whole.data(), whole.size(), kFullScale);
  for (size_t first = (frames - 1) / piece * piece;; first -= piece) {
    decoder.decode(first, std::min(piece, frames - first), pieces.data() + 2 * first);
    if (first == 0) break;
  }
  if (std::memcmp(whole.data(), pieces.data(), whole.size() * sizeof(float)) != 0)
    fail("frames decoded in pieces differ from the same frames decoded whole");
  for (size_t i = 2 * std::min<uint64_t>(decoder.frameCount(), frames); i < whole.size(); ++i)
    if (whole[i] != 0.0f) fail("a frame past the end is not silence");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  if (size < 2) return 0;
  const size_t recordBytes = input[0];
  if (size < 2 + recordBytes) return 0;
  std::unique_ptr<uint8_t[]> record = exactCopy(input + 1, recordBytes);
  const uint8_t control = input[1 + recordBytes];
  const size_t dataBytes = size - 2 - recordBytes;
  std::unique_ptr<uint8_t[]> data = exactCopy(input + 2 + recordBytes, dataBytes);

  const std::optional<WaveFormatInfo> format = tl::mmsystem::readWaveFormat(record.get(), recordBytes);
  checkBytesNeeded(record.get(), recordBytes, format);
  if (!format) return 0;
  if (format->channels < 1 || format->channels > tl::mmsystem::kMaxChannels || format->blockAlign == 0 ||
      format->samplesPerBlock == 0)
    fail("an accepted format cannot be played");

  renderStream(*format, data.get(), dataBytes, 1 + (control & 3));
  decodeOutOfOrder(*format, data.get(), dataBytes, 1 + (control >> 2) * 7);
  return 0;
}
