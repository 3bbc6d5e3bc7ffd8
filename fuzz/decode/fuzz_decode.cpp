// The digital-audio device (libsndfile) on arbitrary bytes through the player: the format
// probes, the decoder read chunk by chunk and the resampler in front of it for a file at another
// rate than the mixer's. See fuzz_media.h for the input's layout.
#include "fuzz_media.h"

namespace {
constexpr const char* kExtensions[] = {".ogg", ".oga", ".opus", ".flac", ".mp3", ".aif", ".aiff", ".au", ".caf"};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Kept for the whole process: the platform's own statics go first at exit.
  static FuzzSoundSession& session = *new FuzzSoundSession("decode");
  return fuzzmedia::playInput(session, kExtensions, data, size);
}
