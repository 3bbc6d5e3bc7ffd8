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

// A clip that changes at `changeAtS` seconds, to tell where a seek landed: red pictures and a
// tone of kToneBeforeHz before, blue pictures and a tone of kToneAfterHz from then on. `encoding`
// as in ClipSpec; without sound when `withSound` is false.
constexpr int kToneBeforeHz = 500, kToneAfterHz = 1500;
bool makeChangingClip(const std::filesystem::path& path, double seconds, double changeAtS, bool withSound,
                      const std::string& encoding);

// The pitch of a stretch of sound at 44,100 frames a second, from its zero crossings; 0 when it
// is quiet (its peak below a tenth of full scale).
double toneHz(const float* samples, size_t count, size_t step = 1);
double toneHz(const int16_t* samples, size_t count, size_t step = 1);

// The times (ms from the start of the file) of the white pictures as the ffmpeg tool decodes the
// file: encoders and muxers may move a picture by one (a picture dropped or doubled at the start)
// and the streams may start late or early (MPEG program streams, Opus's pre-skip).
std::vector<int64_t> whitePictureTimesMs(const std::filesystem::path& path);

}  // namespace tl::test
