// The module device (libopenmpt) on arbitrary bytes through the player: the format probes, the
// song's load and its render to the end. See fuzz_media.h for the input's layout.
#include "fuzz_media.h"

namespace {
constexpr const char* kExtensions[] = {".mod", ".xm", ".s3m", ".it", ".mptm", ".669", ".mtm", ".stm"};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Kept for the whole process: the platform's own statics go first at exit.
  static FuzzSoundSession& session = *new FuzzSoundSession("module");
  return fuzzmedia::playInput(session, kExtensions, data, size);
}
