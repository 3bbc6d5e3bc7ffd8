// What every benchmark shares: running a whole process and reading its cost from wait4, medians of
// interleaved runs, the load average, and the one form of a row of `make bench`'s table:
//   | row | ours | peer: figure | ratio ours/peer | bound | load 1.23 |
// Header-only: a bench includes it with ${PROJECT_SOURCE_DIR}/bench on its include path.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace bench {

// What one child process cost: wall time from spawn to its end, CPU time (user and system, its own
// threads included, as wait4 reports) and its peak resident memory.
struct ProcessCost {
  double wallSeconds = 0;
  double cpuSeconds = 0;
  double peakMB = 0;
};

// Runs `argv` with `env` added to this process's environment, standard output to `outPath` and
// standard error to /dev/null; nothing when it cannot start or does not exit with 0.
inline std::optional<ProcessCost> runProcess(const std::vector<std::string>& argv,
                                             const std::vector<std::string>& env = {},
                                             const std::string& outPath = "/dev/null") {
  std::vector<std::string> environment = env;
  for (char** e = environ; *e; ++e) environment.emplace_back(*e);
  std::vector<char*> args, envp;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
  args.push_back(nullptr);
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return std::nullopt;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return std::nullopt;
  const auto end = std::chrono::steady_clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return ProcessCost{std::chrono::duration<double>(end - start).count(), seconds(usage.ru_utime) + seconds(usage.ru_stime),
                     static_cast<double>(usage.ru_maxrss) / 1024.0};
}

inline double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t mid = values.size() / 2;
  return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// Medians of `runs` runs of each side, taken in turn (ours, peer, ours, peer...) so that a change
// of the machine's load falls on both alike; nothing when a run fails.
struct Compared {
  ProcessCost ours, peer;  // each field the median of its runs
};
inline std::optional<Compared> compareInterleaved(int runs, const std::function<std::optional<ProcessCost>()>& ours,
                                                  const std::function<std::optional<ProcessCost>()>& peer) {
  std::vector<double> wall[2], cpu[2], peak[2];
  for (int run = 0; run < runs; ++run) {
    for (int side = 0; side < 2; ++side) {
      std::optional<ProcessCost> cost = side == 0 ? ours() : peer();
      if (!cost) return std::nullopt;
      wall[side].push_back(cost->wallSeconds);
      cpu[side].push_back(cost->cpuSeconds);
      peak[side].push_back(cost->peakMB);
    }
  }
  auto side = [&](int s) { return ProcessCost{median(wall[s]), median(cpu[s]), median(peak[s])}; };
  return Compared{side(0), side(1)};
}

// The median of `runs` timings of `work` in seconds, measured in this process (for what has no
// process of its own to compare: a call, a pass of the mixer).
inline double medianSeconds(int runs, const std::function<void()>& work) {
  std::vector<double> times;
  for (int run = 0; run < runs; ++run) {
    const auto start = std::chrono::steady_clock::now();
    work();
    times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return median(times);
}

// The 1-minute load average, as /proc/loadavg says it now.
inline double loadAverage() {
  double load = 0;
  std::ifstream("/proc/loadavg") >> load;
  return load;
}

inline std::string format(const char* pattern, double value) {
  char text[64];
  std::snprintf(text, sizeof text, pattern, value);
  return text;
}
inline std::string ms(double seconds) { return format("%.1f ms", seconds * 1000); }

// One row of the table. `ratio` is ours / peer's figure (0: none, as for a row without a peer);
// `bound` states the aim beside the figure ("<= 1.1x", "<= 5 ms"), a bound the design cannot meet
// is said so there, never turned into a failure.
inline void printRow(const std::string& row, const std::string& ours, const std::string& peer, double ratio,
                     const std::string& bound) {
  const std::string ratioText = ratio > 0 ? format("%.2f", ratio) : "-";
  std::printf("| %s | %s | %s | %s | %s | load %.2f |\n", row.c_str(), ours.c_str(), peer.c_str(), ratioText.c_str(),
              bound.c_str(), loadAverage());
  std::fflush(stdout);
}

// The two rows of a whole-process comparison: wall time and CPU time, each with its ratio.
inline void printCompared(const std::string& row, const std::string& peerName, const Compared& c,
                          const std::string& bound) {
  printRow(row + ", wall", ms(c.ours.wallSeconds), peerName + ": " + ms(c.peer.wallSeconds),
           c.ours.wallSeconds / c.peer.wallSeconds, bound);
  printRow(row + ", CPU", ms(c.ours.cpuSeconds), peerName + ": " + ms(c.peer.cpuSeconds),
           c.ours.cpuSeconds / c.peer.cpuSeconds, bound);
}

}  // namespace bench
