// The pictures of a video clip that FFmpeg reads, one after another, each with its time in the
// clip and converted to 0x00RRGGBB pixels of the size the caller asks for. The file is read under
// the same rules as AudioDecoder's: one local file and nothing it refers to.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tl::host::ffmpeg {

struct VideoPicture {
  int64_t ptsMs = 0;  // from the start of the clip
  int width = 0;
  int height = 0;
  std::vector<uint32_t> rgb;  // width * height, top row first; empty when no size was asked for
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
  // Decodes the next picture, scaled to width x height (0 x 0: its time only); false at the end.
  virtual bool next(VideoPicture& picture, int width, int height) = 0;
  // The stream broke off with a read error, or not one picture of it decoded.
  virtual bool failed() const = 0;
};

using VideoDecoderOpen = VideoDecoder* (*)(const std::string& hostPath, std::string* why);
constexpr const char* kFfmpegVideoEntry = "tonlark_ffmpeg_open_video";

}  // namespace tl::host::ffmpeg
