// The FFmpeg device on arbitrary bytes through the player: the container and codec probes, the
// sound decoder and its conversion to the mixer's rate, and for the clip extensions the picture
// decoder on its worker and the display window. See fuzz_media.h for the input's layout.
#include "fuzz_media.h"

namespace {
// The first ten are sound files; the rest are clips, whose pictures are shown too.
constexpr const char* kExtensions[] = {".mka", ".m4a", ".wma", ".wv",  ".ac3", ".ape", ".tta", ".mpc", ".aac",
                                       ".dts", ".mp4", ".avi", ".mkv", ".webm", ".mov", ".mpg", ".wmv"};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Kept for the whole process: the platform's own statics go first at exit.
  static FuzzSoundSession& session = *new FuzzSoundSession("ffmpeg");
  return fuzzmedia::playInput(session, kExtensions, data, size);
}
