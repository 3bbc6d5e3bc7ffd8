// The Creative Voice reader on arbitrary bytes: both passes over any block list, the format
// taken, the device and the releases. Whatever the file, the call ends with nothing held but a
// playing block whose length is what the first pass counted.
#include <cstdint>
#include <cstdlib>

#include "fuzz_sound.h"
#include "sound/sound.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Kept for the whole process: the platform's own statics go first at exit.
  static FuzzSoundSession& session = *new FuzzSoundSession("voc");
  std::string name = session.writeInput(data, size);
  if (PlayVocFile(session.window(), name.data()) == 0) {
    if (dwVocDataOffset != dwVocDataSize || dwVocDataSize > size) std::abort();
    WaveReset();
  }
  session.finishCall();
  return 0;
}
