// The pictures of a video clip that FFmpeg reads, one after another, each with its time in the
// clip, kept as decoded until they are converted to 0xFFRRGGBB pixels of the size they are to be
// shown at: a picture that is passed over, or that no screen shows, is never converted. The file
// is read under the same rules as AudioDecoder's: one local file and nothing it refers to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace tl::host::ffmpeg {

// One decoded picture. Any thread may convert it; each picture is used by one thread at a time.
class DecodedPicture {
 public:
  virtual ~DecodedPicture() = default;
  // From the start of the clip.
  virtual int64_t ptsMs() const = 0;
  // Scales and converts it to width x height opaque pixels (0xFFRRGGBB), top row first, rows
  // `stride` pixels apart, at `pixels`; false when it cannot be converted.
  // The pictures of one decoder share one scaler, made again only when a size changes.
  virtual bool toRgb(int width, int height, uint32_t* pixels, ptrdiff_t stride) const = 0;
  // The memory it holds.
  virtual size_t bytes() const = 0;
};

// Not thread-safe: its owner serialises every call.
class VideoDecoder {
 public:
  // Null when the file cannot be read as one local file, has no picture stream (cover art does
  // not count) or FFmpeg cannot decode it; `why` says which. Loads the module "ffmpeg".
  static std::unique_ptr<VideoDecoder> open(const std::string& hostPath, std::string* why = nullptr);
  virtual ~VideoDecoder() = default;

  // The picture's size as it is meant to be seen (its pixel aspect applied to the width).
  virtual int width() const = 0;
  virtual int height() const = 0;
  // The length the container announces in milliseconds; 0 when it does not say.
  virtual int64_t durationMs() const = 0;
  // The next picture; null at the end.
  virtual std::unique_ptr<DecodedPicture> next() = 0;
  // Moves to the last key frame at or before `ms` from the start of the clip: next() goes on
  // from there. False when the file cannot seek there; the pictures then go on where they were.
  virtual bool seek(int64_t ms) = 0;
  // The file can be read out of order, so that seek() can move.
  virtual bool canSeek() const = 0;
  // The stream broke off with a read error, or not one picture of it decoded.
  virtual bool failed() const = 0;
};

}  // namespace tl::host::ffmpeg
