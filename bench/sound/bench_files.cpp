#include "bench_files.h"

#include <fstream>
#include <string>

#include "support/builders/voice.h"
#include "support/builders/wave.h"

namespace soundbench {
namespace {

using testdata::Bytes;
using testdata::operator+;

Bytes samples(size_t n, unsigned seed) {
  Bytes out(n);
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1664525u + 1013904223u;
    out[i] = static_cast<uint8_t>(128 + ((x >> 24) & 0x3F) - 32);
  }
  return out;
}

Bytes text(const std::string& characters) { return Bytes(characters.begin(), characters.end()); }

bool hasSize(const fs::path& path, uint64_t size) {
  std::error_code ec;
  return fs::exists(path, ec) && fs::file_size(path, ec) == size;
}

void writeBytes(std::ofstream& out, const Bytes& bytes) {
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

fs::path hourOfCdWave(const fs::path& dir) {
  constexpr uint32_t kDataBytes = 3600u * 44100u * 4u;
  fs::path path = dir / "hour.wav";
  if (hasSize(path, kDataBytes + 44ull)) return path;
  // The header states the whole hour; the samples follow a second at a time.
  const Bytes head = testdata::form("WAVE", testdata::fmtChunk(2, 44100, 16) + testdata::chunk("data", {}, kDataBytes),
                                    kDataBytes + 36);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  writeBytes(out, head);
  const Bytes second = samples(44100 * 4, 7);
  for (int s = 0; s < 3600; ++s) writeBytes(out, second);
  return path;
}

fs::path hundredMegabyteVoice(const fs::path& dir, uint64_t& playableBytes) {
  testdata::VocBuilder file;
  playableBytes = 0;

  auto soundData = [&](uint8_t timeConstant, uint8_t pack, size_t n, bool playable) {
    // Seeded by where the samples start, after the block's six bytes of head.
    file.soundData(timeConstant, pack, samples(n, static_cast<unsigned>(file.bytes().size() + 6)));
    if (playable) playableBytes += n;
  };

  // Only kinds that sox reads through to the end: it stops at Silence and Marker blocks and
  // refuses an Extended block whose rate code differs from a later Sound Data block's.
  const size_t kMB = 1 << 20;
  for (int round = 0; round < 6; ++round) {
    file.skipped(6, {0x01, 0x00});  // repeat start
    soundData(165, 0, 8 * kMB, true);
    file.soundContinue(samples(4 * kMB, round));
    playableBytes += 4 * kMB;
    file.skipped(5, text("round " + std::to_string(round) + std::string(1, '\0')));
    soundData(165, 1, 2 * kMB, false);
    file.soundContinue(samples(kMB / 2, round + 100));  // continues the compressed block: passed over
    soundData(165, 0, 3 * kMB, true);
    file.skipped(7, {});  // repeat end
  }
  soundData(165, 0, 8 * kMB, true);
  file.terminator();

  fs::path path = dir / "big.voc";
  if (!hasSize(path, file.bytes().size())) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    writeBytes(out, file.bytes());
  }
  return path;
}

}  // namespace soundbench
