// The numbers a media file may declare before anything is sized or set up from them. A file that
// declares more is refused as a damaged one: a flipped bit in a header must not make the player
// set up a converter for a 134 MHz stream, allocate gigabytes for a picture or play a picture for
// days. Every decoder checks what it takes from a file against these.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tl::runtime {

inline constexpr int64_t kMaxDeclaredRateHz = 768000;
inline constexpr int kMaxDeclaredChannels = 64;
inline constexpr int kMaxPictureSide = 8192;
// 8K UHD (7680 x 4320) and a little more: a picture of 8192 a side in both directions is refused.
inline constexpr int64_t kMaxPicturePixels = int64_t(8192) * 4352;
// Decoded pictures a clip keeps ahead of the one shown hold at most this much memory (one
// picture alone may be larger): 64 MiB, some eight 1080p pictures or two of 4K.
inline constexpr size_t kMaxQueuedPictureBytes = size_t(64) << 20;
// At least one picture a minute.
inline constexpr int64_t kMaxPictureIntervalSeconds = 60;
// Longer than any sound book or recording played whole; the length in milliseconds fits 32 bits.
inline constexpr int64_t kMaxDeclaredSeconds = int64_t(7) * 24 * 3600;

// A tag's text (a title, an artist, ...) is cut to this many bytes, at a character's boundary.
inline constexpr size_t kMaxTagBytes = 1024;
// An embedded cover picture larger than this is not shown.
inline constexpr size_t kMaxEmbeddedPictureBytes = size_t(16) << 20;

constexpr bool rateWithinBounds(int64_t rateHz) { return rateHz >= 1 && rateHz <= kMaxDeclaredRateHz; }
constexpr bool channelsWithinBounds(int64_t channels) { return channels >= 1 && channels <= kMaxDeclaredChannels; }
constexpr bool pictureWithinBounds(int64_t width, int64_t height) {
  return width >= 1 && height >= 1 && width <= kMaxPictureSide && height <= kMaxPictureSide &&
         width * height <= kMaxPicturePixels;
}
// A frame rate of `pictures` per `seconds`.
constexpr bool frameRateWithinBounds(int64_t pictures, int64_t seconds) {
  return pictures >= 1 && seconds >= 1 && seconds <= pictures * kMaxPictureIntervalSeconds;
}
// `frames` at `rateHz` (already within bounds).
constexpr bool lengthWithinBounds(uint64_t frames, int64_t rateHz) {
  return frames / uint64_t(rateHz) <= uint64_t(kMaxDeclaredSeconds);
}

}  // namespace tl::runtime
