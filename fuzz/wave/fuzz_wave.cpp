// The WAVE reader on arbitrary bytes: the chunk walk, the format checks, the device and the
// releases. Whatever the file, the call ends with nothing held but a playing block, and that
// block comes back and is released.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>

#include "fuzz_sound.h"
#include "sound/sound.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Kept for the whole process: the platform's own statics go first at exit.
  static FuzzSoundSession& session = *new FuzzSoundSession("wave");
  std::string name = session.writeInput(data, size);
  if (PlayWaveFile(name.data(), session.window()) == 0) WaveReset();
  session.finishCall();
  return 0;
}
