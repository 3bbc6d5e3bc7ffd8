// The FFmpeg device on arbitrary bytes through the player: the container and codec probes, the
// sound decoder and its conversion to the mixer's rate, and for a file with a picture stream the
// picture decoder on its worker and the display window. See fuzz_media.h for the input's layout.
#include "fuzz_media.h"

namespace {
// Names the device claims: the first ten sound files, the rest clips (the content decides what
// plays; the name only weighs in the container probe). New names go at the end, so that the
// seeds' first bytes keep their extension.
constexpr const char* kExtensions[] = {".mka", ".m4a", ".wma", ".wv",  ".ac3", ".ape",  ".tta", ".mpc",
                                       ".aac", ".dts", ".mp4", ".avi", ".mkv", ".webm", ".mov", ".mpg",
                                       ".wmv", ".ts",  ".flv", ".rm",  ".ogv", ".3gp",  ".asf"};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Kept for the whole process: the platform's own statics go first at exit.
  static FuzzSoundSession& session = *new FuzzSoundSession("ffmpeg");
  return fuzzmedia::playInput(session, kExtensions, data, size);
}
