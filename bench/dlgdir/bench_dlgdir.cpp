// A folder listing, whole process against whole process: the player started headless in a folder
// of N empty .wav files, listing it into its sorted file list (and its directory list) and
// closing, beside `ls -f | sort -f` under LC_ALL=C (the same case-insensitive byte order) over the
// same folder, for N = 1,000, 10,000 and 100,000. Wall and CPU time come from wait4, children
// included; runs interleave (ours, peer, ours, ...); medians. The time per file is the time
// beyond an empty folder's, divided by N: it should not grow with the folder.
// The player also reads the owner-write bit of each file it lists (a read-only file is not
// listed), which `ls -f` does not; past 32,767 files the list is full and the player says so.
//   bench_dlgdir [PLAYER [RUNS]]   (the player of this build tree by default)
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support/measure.h"

namespace {

using bench::loadAverage;
using bench::median;
using bench::ProcessOptions;
using bench::runProcess;

namespace fs = std::filesystem;

struct Figure {
  double wallMs = 0;
  double cpuMs = 0;
};

// Runs argv in `directory` with `env` added, output thrown away; its whole-process figures.
std::optional<Figure> timed(const std::vector<std::string>& args, const std::vector<std::string>& env,
                            const fs::path& directory) {
  auto cost = runProcess(args, ProcessOptions(env, directory.string()));
  if (!cost) return std::nullopt;
  return Figure{cost->wallSeconds * 1e3, cost->cpuSeconds * 1e3};
}

void printRow(const std::string& row, double ours, const char* unit, double theirs, const char* bound) {
  std::printf("| %s | %.2f %s | ls -f then sort -f: %.2f %s | %.2f | %s | load %.2f |\n", row.c_str(), ours, unit,
              theirs, unit, theirs > 0 ? ours / theirs : 0.0, bound, loadAverage());
  std::fflush(stdout);
}

struct Medians {
  Figure ours;
  Figure peer;
};

// Creates `count` empty .wav files in `folder`, named in an order unlike their sorted one.
void fillFolder(const fs::path& folder, int count) {
  fs::create_directories(folder);
  char name[32];
  for (int i = 0; i < count; ++i) {
    std::snprintf(name, sizeof name, "Track%06d.wav", static_cast<int>((static_cast<long>(i) * 7919) % count));
    ::close(::open((folder / name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
  }
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path here = fs::canonical("/proc/self/exe").parent_path();
  const std::string player = fs::absolute(argc > 1 ? fs::path(argv[1]) : here / ".." / ".." / "tonlark").string();
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
  const fs::path work = fs::temp_directory_path() / ("tonlark-bench-dlgdir-" + std::to_string(::getpid()));
  fs::create_directories(work / "windows");
  // The splash goes with Esc; the player lists its start folder as it comes up, then closes.
  std::ofstream(work / "script") << "key ESC\nsysmenu close\n";
  const std::vector<std::string> oursEnv = {"HOME=" + work.string(), "TONLARK_WINDIR=" + (work / "windows").string(),
                                            "TONLARK_SCRIPT=" + (work / "script").string(), "TONLARK_AUDIO=null",
                                            "TONLARK_MPRIS=off", "TONLARK_LOG=/dev/null"};
  const std::vector<std::string> peerArgs = {"sh", "-c", "ls -f . | sort -f > /dev/null"};
  const std::vector<std::string> peerEnv = {"LC_ALL=C"};

  auto measure = [&](const fs::path& folder) -> std::optional<Medians> {
    std::vector<double> oursWall, oursCpu, peerWall, peerCpu;
    for (int run = 0; run < runs; ++run) {
      // The player remembers the folder it showed last; each run starts in its own.
      fs::remove(work / "windows" / "tonlark.ini");
      auto a = timed({player}, oursEnv, folder);
      auto b = timed(peerArgs, peerEnv, folder);
      if (!a || !b) return std::nullopt;
      oursWall.push_back(a->wallMs), oursCpu.push_back(a->cpuMs);
      peerWall.push_back(b->wallMs), peerCpu.push_back(b->cpuMs);
    }
    return Medians{{median(oursWall), median(oursCpu)}, {median(peerWall), median(peerCpu)}};
  };

  bool ok = true;
  fs::create_directories(work / "empty");
  std::optional<Medians> empty = measure(work / "empty");
  if (!empty) ok = false;
  for (int count : {1000, 10000, 100000}) {
    if (!ok) break;
    const fs::path folder = work / std::to_string(count);
    fillFolder(folder, count);
    std::optional<Medians> m = measure(folder);
    if (!m) {
      ok = false;
      break;
    }
    const std::string size = std::to_string(count / 1000) + "k files";
    const char* bound = count == 100000 ? "<= 1.5x" : "figure";
    printRow("folder listing, " + size + ", wall", m->ours.wallMs, "ms", m->peer.wallMs, bound);
    printRow("folder listing, " + size + ", CPU", m->ours.cpuMs, "ms", m->peer.cpuMs, bound);
    auto perFile = [count](double total, double base) { return std::max(0.0, total - base) * 1000.0 / count; };
    printRow("folder listing, " + size + ", CPU per file beyond an empty folder", perFile(m->ours.cpuMs, empty->ours.cpuMs),
             "us", perFile(m->peer.cpuMs, empty->peer.cpuMs), "not growing with the folder");
    fs::remove_all(folder);
  }
  if (!ok) std::fprintf(stderr, "bench_dlgdir: a run failed (the player or sh, ls and sort)\n");
  fs::remove_all(work);
  return ok ? 0 : 1;
}
