#include "bench_files.h"

#include <fstream>
#include <string>
#include <vector>

namespace soundbench {
namespace {

void putLE(std::string& out, uint32_t value, int width)
{
  for (int i = 0; i < width; ++i)
    out.push_back(static_cast<char>(value >> (8 * i)));
}

std::string samples(size_t n, unsigned seed)
{
  std::string out(n, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1664525u + 1013904223u;
    out[i] = static_cast<char>(128 + ((x >> 24) & 0x3F) - 32);
  }
  return out;
}

bool hasSize(const fs::path& path, uint64_t size)
{
  std::error_code ec;
  return fs::exists(path, ec) && fs::file_size(path, ec) == size;
}

}  // namespace

fs::path hourOfCdWave(const fs::path& dir)
{
  constexpr uint32_t kDataBytes = 3600u * 44100u * 4u;
  fs::path path = dir / "hour.wav";
  if (hasSize(path, kDataBytes + 44ull))
    return path;
  std::string head = "RIFF";
  putLE(head, kDataBytes + 36, 4);
  head += "WAVEfmt ";
  putLE(head, 16, 4);
  putLE(head, 1, 2);
  putLE(head, 2, 2);
  putLE(head, 44100, 4);
  putLE(head, 44100 * 4, 4);
  putLE(head, 4, 2);
  putLE(head, 16, 2);
  head += "data";
  putLE(head, kDataBytes, 4);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(head.data(), static_cast<std::streamsize>(head.size()));
  std::string second = samples(44100 * 4, 7);
  for (int s = 0; s < 3600; ++s)
    out.write(second.data(), static_cast<std::streamsize>(second.size()));
  return path;
}

fs::path hundredMegabyteVoice(const fs::path& dir, uint64_t& playableBytes)
{
  std::string file = "Creative Voice File\x1A";
  putLE(file, 26, 2);
  putLE(file, 0x010A, 2);
  putLE(file, 0x1129, 2);
  playableBytes = 0;

  auto soundData = [&](uint8_t timeConstant, uint8_t pack, size_t n, bool playable) {
    file.push_back(1);
    putLE(file, static_cast<uint32_t>(n + 2), 3);
    file.push_back(static_cast<char>(timeConstant));
    file.push_back(static_cast<char>(pack));
    file += samples(n, static_cast<unsigned>(file.size()));
    if (playable)
      playableBytes += n;
  };
  auto block = [&](uint8_t type, const std::string& body) {
    file.push_back(static_cast<char>(type));
    putLE(file, static_cast<uint32_t>(body.size()), 3);
    file += body;
  };

  // Only kinds that sox reads through to the end: it stops at Silence and Marker blocks and
  // refuses an Extended block whose rate code differs from a later Sound Data block's.
  const size_t kMB = 1 << 20;
  for (int round = 0; round < 6; ++round) {
    block(6, std::string("\x01\x00", 2));  // repeat start
    soundData(165, 0, 8 * kMB, true);
    block(2, samples(4 * kMB, round));
    playableBytes += 4 * kMB;
    block(5, "round " + std::to_string(round) + std::string(1, '\0'));
    soundData(165, 1, 2 * kMB, false);
    block(2, samples(kMB / 2, round + 100));  // continues the compressed block: passed over
    soundData(165, 0, 3 * kMB, true);
    block(7, "");  // repeat end
  }
  soundData(165, 0, 8 * kMB, true);
  file.push_back(0);

  fs::path path = dir / "big.voc";
  if (!hasSize(path, file.size())) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(file.data(), static_cast<std::streamsize>(file.size()));
  }
  return path;
}

}  // namespace soundbench
