// A headless start of the player to its exit beside sox reading the same 1-second WAVE file to
// nowhere (`sox FILE -n`): whole process against whole process, each run's wall time from the
// spawn to wait4 and its CPU time (user and system) from wait4's rusage, medians of interleaved
// runs (ours, sox, ours, sox...). Two sessions of the player:
// - start to exit: the script ends at once (to the player's first dialog and out again), the file
//   named on the command line; what exec and start-up cost;
// - the file played: the script waits until the file has played (the splash's 3 s of the virtual
//   clock and the file's second), so the player also reads and mixes it.
// Each prints a CPU row (bound: twice sox's) and a wall row of the comparison table.
//   bench_headless [PLAYER [RUNS]]
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/measure.h"

namespace {

namespace fs = std::filesystem;

// A 1-second 44.1 kHz 16-bit stereo sine of 440 Hz.
void writeWave(const fs::path& path) {
  constexpr uint32_t kRate = 44100, kFrames = 44100, kChannels = 2, kBytes = kFrames * kChannels * 2;
  std::ofstream out(path, std::ios::binary);
  auto u32 = [&](uint32_t value) { out.write(reinterpret_cast<const char*>(&value), 4); };
  auto u16 = [&](uint16_t value) { out.write(reinterpret_cast<const char*>(&value), 2); };
  out.write("RIFF", 4), u32(36 + kBytes), out.write("WAVEfmt ", 8), u32(16), u16(1), u16(kChannels), u32(kRate);
  u32(kRate * kChannels * 2), u16(kChannels * 2), u16(16), out.write("data", 4), u32(kBytes);
  for (uint32_t frame = 0; frame < kFrames; ++frame) {
    const auto sample = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440 * frame / kRate));
    u16(static_cast<uint16_t>(sample)), u16(static_cast<uint16_t>(sample));
  }
}

struct Comparison {
  std::string name;
  std::vector<std::string> ours;
  std::vector<std::string> environment;
};

}  // namespace

int main(int argc, char** argv) {
  const std::string player = fs::absolute(argc > 1 ? argv[1] : TONLARK_EXE).string();
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 31;
  char pattern[] = "/tmp/bench_headless.XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const fs::path work = pattern;
  fs::create_directories(work / "windows");
  writeWave(work / "one-second.wav");
  std::ofstream(work / "end.script") << "end\n";
  std::ofstream(work / "play.script") << "wait 4500\nend\n";
  const std::vector<std::string> common{"HOME=" + work.string(), "TONLARK_WINDIR=" + (work / "windows").string(),
                                        "TONLARK_MPRIS=off", "TONLARK_AUDIO=null"};
  const std::vector<std::string> sox{"sox", "-q", "one-second.wav", "-n"};

  std::vector<Comparison> comparisons{
      {"headless start to exit, a 1-second WAVE named", {player, "one-second.wav"}, {"TONLARK_SCRIPT=end.script"}},
      {"headless, a 1-second WAVE played to its end", {player, "one-second.wav"}, {"TONLARK_SCRIPT=play.script"}},
  };
  for (Comparison& comparison : comparisons) {
    bench::ProcessOptions options(common, work.string());
    options.environment.insert(options.environment.end(), comparison.environment.begin(), comparison.environment.end());
    auto ours = [&] { return bench::runProcess(comparison.ours, options); };
    auto peer = [&] { return bench::runProcess(sox, {{}, work.string()}); };
    ours();  // warm the page cache once on each side
    peer();
    const std::optional<bench::Compared> compared = bench::compareInterleaved(runs, ours, peer);
    if (!compared) {
      std::fprintf(stderr, "bench_headless: a run of the player or of sox failed\n");
      return 1;
    }
    auto row = [&](const char* what, double oursSeconds, double soxSeconds, const char* bound) {
      bench::printRow(comparison.name + ", " + what, bench::format("%.2f ms", oursSeconds * 1000),
                      "sox FILE -n: " + bench::format("%.2f ms", soxSeconds * 1000), oursSeconds / soxSeconds, bound);
    };
    row("CPU", compared->ours.cpuSeconds, compared->peer.cpuSeconds, "<= 2x");
    row("wall", compared->ours.wallSeconds, compared->peer.wallSeconds, "figure");
  }
  fs::remove_all(work);
  return 0;
}
