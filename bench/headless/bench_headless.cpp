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
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/measure.h"

extern char** environ;

namespace {

using bench::median;

namespace fs = std::filesystem;

struct Cost {
  double wallMs = 0;
  double cpuMs = 0;
};

// Runs `argv` in `directory` with `environment` added, its output to /dev/null; its cost, or
// exits when it cannot be started or does not end well.
Cost run(const std::vector<std::string>& argv, const std::vector<std::string>& environment, const fs::path& directory) {
  std::vector<std::string> variables = environment;
  for (char** entry = environ; *entry; ++entry) variables.emplace_back(*entry);
  std::vector<char*> envp, args;
  for (std::string& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);
  std::vector<std::string> words = argv;
  for (std::string& word : words) args.push_back(word.data());
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) {
    std::fprintf(stderr, "bench_headless: cannot start %s\n", args[0]);
    std::exit(1);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  const auto end = std::chrono::steady_clock::now();
  posix_spawn_file_actions_destroy(&actions);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "bench_headless: %s failed (status %d)\n", args[0], status);
    std::exit(1);
  }
  auto ms = [](const timeval& time) { return static_cast<double>(time.tv_sec) * 1e3 + static_cast<double>(time.tv_usec) / 1e3; };
  return {std::chrono::duration<double, std::milli>(end - start).count(), ms(usage.ru_utime) + ms(usage.ru_stime)};
}

std::string loadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string oneMinute;
  in >> oneMinute;
  return oneMinute.empty() ? "?" : oneMinute;
}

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
    std::vector<std::string> environment = common;
    environment.insert(environment.end(), comparison.environment.begin(), comparison.environment.end());
    std::vector<double> oursWall, oursCpu, soxWall, soxCpu;
    run(comparison.ours, environment, work);  // warm the page cache once on each side
    run(sox, {}, work);
    for (int i = 0; i < runs; ++i) {
      const Cost ours = run(comparison.ours, environment, work);
      const Cost theirs = run(sox, {}, work);
      oursWall.push_back(ours.wallMs), oursCpu.push_back(ours.cpuMs);
      soxWall.push_back(theirs.wallMs), soxCpu.push_back(theirs.cpuMs);
    }
    const std::string load = loadAverage();
    auto row = [&](const char* what, double ours, double theirs, const char* bound) {
      std::printf("| %s, %s | %.2f ms | sox FILE -n: %.2f ms | %.2f | %s | load %s |\n", comparison.name.c_str(), what,
                  ours, theirs, ours / theirs, bound, load.c_str());
    };
    row("CPU", median(oursCpu), median(soxCpu), "<= 2x");
    row("wall", median(oursWall), median(soxWall), "figure");
  }
  fs::remove_all(work);
  return 0;
}
