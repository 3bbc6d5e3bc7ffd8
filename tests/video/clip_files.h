// Video clips made with the ffmpeg tool: black (or coloured) pictures at 25 a second with white
// ones at known pictures, and for clips with sound a click in the silent sound at the moment of
// each white one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tl::test {

struct ClipSpec {
  int width = 160;
  int height = 120;
  double seconds = 2.4;
  std::vector<int> whitePictures = {13, 37};  // at 25 a second: 520 ms and 1480 ms
  bool withSound = true;
  // ffmpeg's output options; the container follows the file's extension.
  std::string encoding = "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -b:a 128k";
  std::string background = "black";  // the colour of the other pictures, as ffmpeg names colours
};

constexpr int kClipPictureMs = 40;

// False when ffmpeg fails.
bool makeClip(const std::filesystem::path& path, const ClipSpec& spec = {});

// The times (ms from the start of the file) of the white pictures as the ffmpeg tool decodes the
// file: encoders and muxers may move a picture by one (a picture dropped or doubled at the start)
// and the streams may start late or early (MPEG program streams, Opus's pre-skip).
std::vector<int64_t> whitePictureTimesMs(const std::filesystem::path& path);

}  // namespace tl::test
