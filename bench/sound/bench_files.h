// The big files of the sound benchmarks, made under /tmp at bench time (never committed).
#pragma once

#include <cstdint>
#include <filesystem>

namespace soundbench {

namespace fs = std::filesystem;

// An hour of 16-bit 44,100 Hz stereo: a WAVE file of 635,040,044 bytes.
fs::path hourOfCdWave(const fs::path& dir);

// About 100 MB of Creative Voice blocks of 8 MB and smaller: Sound Data, Sound Continue,
// compressed Sound Data with its continuation, text, repeat start and end.
// `playableBytes` receives the number of 8-bit samples the reader keeps.
fs::path hundredMegabyteVoice(const fs::path& dir, uint64_t& playableBytes);

}  // namespace soundbench
