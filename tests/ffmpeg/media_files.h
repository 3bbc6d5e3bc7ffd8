// Sound files of the formats the FFmpeg device claims, made with the ffmpeg tool, and the tool's
// own decode of them (16-bit stereo at 44,100 Hz, as the mixer plays) for reference.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tl::test {

struct MediaKind {
  const char* name;      // what the case is called
  const char* file;      // file name, its extension the one the device claims
  const char* encoding;  // ffmpeg's output options
};

// AAC and ALAC in .m4a, WMA, WavPack, Opus in WebM, Vorbis in Matroska, AC-3.
const std::vector<MediaKind>& mediaKinds();

// Writes `seconds` of a two-tone stereo signal (a different chord on each side, with an
// amplitude wobble so no two periods are alike) to `path` in `kind`; false when ffmpeg fails.
bool makeMediaFile(const MediaKind& kind, const std::filesystem::path& path, double seconds);

// ffmpeg -i FILE -f s16le -ar 44100 -ac 2: interleaved stereo, or nothing when it fails.
std::optional<std::vector<int16_t>> referenceDecode(const std::filesystem::path& path);

// The highest normalised correlation of `played` (interleaved stereo) with `reference` over all
// lags of up to `maxLagFrames` either way of the start of the first loud frame.
double bestCorrelation(const std::vector<int16_t>& played, const std::vector<int16_t>& reference,
                       long maxLagFrames = 256);

}  // namespace tl::test
